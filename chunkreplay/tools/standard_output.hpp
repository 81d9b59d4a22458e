#pragma once
// Standard output whose every write is checked: a full disk, a closed pipe or
// a closed descriptor is reported rather than losing the output silently.

#include <stdexcept>
#include <string_view>

namespace chunkreplay {

// What() is the reason, e.g. "No space left on device".
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Puts a read-only /dev/null on a closed standard output or standard error, so
// that no file opened later takes its number and receives the output; writes
// to that stream then fail and are reported.
void holdStandardStreams() noexcept;

// Appends to standard output; throws WriteError when the bytes cannot be written.
void writeOutput(std::string_view bytes);

// Flushes what is buffered and throws WriteError if that fails.
void flushOutput();

// Flushes and closes standard output: the last write error shows here.
// Nothing may be written after it.
void closeOutput();

}  // namespace chunkreplay

#pragma once
// The errors the reader raises. what() is the whole message, one printable
// line starting with the recording's name.

#include <stdexcept>

namespace chunkreplay {

// A recording that cannot be used: unreadable, not JSON, not in the format,
// beyond the read limit, or too large for memory.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A recording of concurrent editing ("kind": "concurrent", transactions with
// "parents" and "agent"): its edits have no single order to replay them in.
// An error of its own, so that a caller walking a folder of recordings can
// skip such files and still stop at broken ones.
class NotSequential : public RecordingError {
public:
    using RecordingError::RecordingError;
};

}  // namespace chunkreplay

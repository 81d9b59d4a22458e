#pragma once
// The file trace-unit writes: made anew beside its target under a unique name
// and renamed over the target only once it is complete, so that a failed or
// stopped run (short of SIGKILL, which nothing can catch) leaves the target
// as it was and no file of its own behind.

#include <stdexcept>
#include <string>
#include <string_view>

namespace chunkreplay {

// Why the output cannot be written, as the one line to print.
class OutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all of `text` to `fd`; 0, or the errno of the failed write.
[[nodiscard]] int writeAll(int fd, std::string_view text);

// Refuses (OutputRefused) a target that exists and is not a regular file, or
// is the recording itself.
void checkTarget(const std::string& target, const std::string& recording);

// A uniquely named file in the target's folder, removed again unless it was
// renamed into place; while it exists, a stopping signal removes it first.
class ReplacedFile {
public:
    explicit ReplacedFile(const std::string& target);
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    ~ReplacedFile();

    void write(std::string_view text);
    // Closes the file and renames it over the target.
    void place();

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

}  // namespace chunkreplay

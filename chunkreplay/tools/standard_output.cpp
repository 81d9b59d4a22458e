#include <chunkreplay/tools/standard_output.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace chunkreplay {

namespace {

[[noreturn]] void throwWriteError(int error) {
    throw WriteError(error != 0 ? std::strerror(error) : "output stream failed");
}

}  // namespace

void holdStandardStreams() noexcept {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY);  // NOLINT(cppcoreguidelines-pro-type-vararg)
            // The lowest free number, which is a lower one when standard input is closed too.
            if (held != -1 && held != fd) {
                static_cast<void>(dup2(held, fd));
                static_cast<void>(close(held));
            }
        }
    }
}

void writeOutput(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throwWriteError(errno);
    }
}

void flushOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throwWriteError(errno);
    }
}

void closeOutput() {
    flushOutput();
    errno = 0;
    if (std::fclose(stdout) != 0) {
        throwWriteError(errno);
    }
}

}  // namespace chunkreplay

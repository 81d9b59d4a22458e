#pragma once
// Runs a function in a forked child and collects what it wrote and how it
// ended, byte for byte (death tests only match stderr with a pattern).

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace chunkreplay::testing {

struct ChildResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when it did not exit normally
};

inline std::string drain(int fd) {
    std::string bytes;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

inline ChildResult runInChild(const std::function<void()>& body) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        body();
        _exit(99);  // body was expected to end the process itself
    }
    close(outPipe[1]);
    close(errPipe[1]);
    // The outputs are small; read stdout fully, then stderr.
    ChildResult result;
    result.out = drain(outPipe[0]);
    result.err = drain(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace chunkreplay::testing

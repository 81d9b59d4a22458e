#include <chunkreplay/tools/replaced_file.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace

int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

// Refuses a target that exists and is not a regular file. A symbolic link
// counts as not regular: renaming over it would replace the link, and
// following it would write wherever it points.
// So is the recording itself, which the unit would replace.
void checkTarget(const std::string& target, const std::string& recording) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw OutputRefused(printable(target) + ": cannot check the output: " + errnoText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw OutputRefused(printable(target) + ": exists and is not a regular file; not replacing it");
    }
    struct stat source {};
    if (recording != "-" && ::stat(recording.c_str(), &source) == 0 && source.st_dev == status.st_dev &&
        source.st_ino == status.st_ino) {
        throw OutputRefused(printable(target) + ": is the recording itself; not replacing it");
    }
}

// The temporary file as a signal handler sees it: a build that is stopped
// (Ctrl-C, a time-out, the file size limit) must not leave it behind either.
namespace {
namespace pending {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ};
char path[8192];  // empty: nothing to remove
struct sigaction previous[std::size(kSignals)];

extern "C" void removeAndRaise(int signal) {
    if (path[0] != '\0') {
        ::unlink(path);
    }
    // The signal's own action ends the process, with the status it gives.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Blocks the signals while the pending path changes.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kSignals) {
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_{};
};

void watch(const std::string& file) {
    if (file.size() >= sizeof path) {
        return;  // left to the destructor alone
    }
    std::memcpy(path, file.c_str(), file.size() + 1);
    for (std::size_t index = 0; index < std::size(kSignals); ++index) {
        struct sigaction action {};
        action.sa_handler = removeAndRaise;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[index], nullptr, &previous[index]);
        // A signal the caller ignores (nohup) stays ignored.
        if (previous[index].sa_handler != SIG_IGN) {
            ::sigaction(kSignals[index], &action, nullptr);
        }
    }
}

void release() {
    if (path[0] == '\0') {
        return;
    }
    path[0] = '\0';
    for (std::size_t index = 0; index < std::size(kSignals); ++index) {
        ::sigaction(kSignals[index], &previous[index], nullptr);
    }
}

}  // namespace pending
}  // namespace

ReplacedFile::ReplacedFile(const std::string& target) : target_(target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Cut so that the name stays within the 255 bytes a name may have.
    const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
    path_ = folder + "." + base + ".partial-XXXXXX";
    const pending::SignalsHeld held;
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) {
        throw OutputRefused(printable(target) + ": cannot create a file beside it: " + errnoText(errno));
    }
    pending::watch(path_);
    // mkstemp makes the file private; a generated source is as readable
    // as any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    static_cast<void>(::fchmod(fd_, 0666 & ~mask));
}
ReplacedFile::~ReplacedFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    const pending::SignalsHeld held;
    if (!placed_) {
        ::unlink(path_.c_str());
    }
    pending::release();
}

void ReplacedFile::write(std::string_view text) {
    if (const int error = writeAll(fd_, text); error != 0) {
        throw OutputRefused(printable(target_) + ": write error: " + errnoText(error));
    }
}

void ReplacedFile::place() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw OutputRefused(printable(target_) + ": write error: " + errnoText(errno));
    }
    const pending::SignalsHeld held;
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        throw OutputRefused(printable(target_) + ": cannot rename the written unit into place: " + errnoText(errno));
    }
    placed_ = true;
    pending::release();
}

}  // namespace chunkreplay

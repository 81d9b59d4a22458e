// trace-unit: turns a recording into a data-set unit. Run by the build: a
// recording it cannot use stops the build with its one line.
//
// Every error is one line on standard error, starting with "trace-unit: ",
// and status 2: a command line, recording or output target that cannot be
// used, or an output that could not be written. The output is written to a
// fresh file beside the target and renamed over it only once it is complete,
// so a failed or stopped run leaves the target as it was and no stray file
// behind (short of SIGKILL, which nothing can catch).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recording/printable.hpp"
#include "recording/recording.hpp"
#include "tools/command_line.hpp"
#include "trace/unit_writer.hpp"

#ifndef CHUNKREPLAY_VERSION
#error "CHUNKREPLAY_VERSION (the project's version) must be defined by the build"
#endif

namespace chunkreplay {
namespace {

constexpr int kStatusUnusable = 2;
constexpr std::string_view kProgram = "trace-unit";

constexpr const char* kDescription = R"(Writes the data-set unit (C++ source) of an editing-trace recording.

RECORDING is a recording in the editing-trace JSON format, plain or
gzip-compressed (recognised by its first bytes), or - for standard input.
OUTPUT is the C++ source file to write. It is replaced only once the whole unit
is written; an OUTPUT that exists and is not a regular file (a symbolic link, a
device, a FIFO), or that is the recording itself, is refused.

Status: 0 written; 2 the command line, the recording or OUTPUT cannot be used,
or writing failed. Each error is one line on standard error.)";

// An error of this program, ready to be the one line it prints.
struct Refusal {
    std::string message;
};

[[noreturn]] void refuse(std::string message) { throw Refusal{std::move(message)}; }

std::string errnoText(int error) { return std::strerror(error); }

// Writes all of `text` to `fd`, or returns the errno of the failed write.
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

void printOrRefuse(std::string_view text) {
    if (const int error = writeAll(STDOUT_FILENO, text); error != 0) {
        refuse("write error: " + errnoText(error));
    }
}

// --- the command line -------------------------------------------------------

struct Options {
    std::string recording;
    std::string output;
    ReadLimits limits;
};

// The options, or nothing when --help or --version was answered.
std::optional<Options> parseCommandLine(int argc, char** argv) {
    CLI::App app(kDescription, std::string(kProgram));
    Options options;
    std::string maxInputBytes;
    app.add_option("RECORDING", options.recording, "Recording, plain or gzip; - for standard input")->required();
    app.add_option("OUTPUT", options.output, "C++ source file to write")->required();
    app.add_option("--max-input-bytes", maxInputBytes,
                   "Refuse a recording of more bytes of JSON text, counted after gzip decompression (default " +
                       std::to_string(kDefaultMaxInputBytes) + ")")
        ->type_name("N");
    app.set_version_flag("--version", std::string(kProgram) + " " + CHUNKREPLAY_VERSION);

    if (const std::optional<std::string> error = misreadArgument(app, argc, argv)) {
        refuse(*error);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        printOrRefuse(app.help());
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        printOrRefuse(std::string(kProgram) + " " + CHUNKREPLAY_VERSION + "\n");
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        refuse(printable(error.what()) + " (see --help)");
    }
    if (app.count("--max-input-bytes") != 0) {
        const std::optional<std::uint64_t> limit = plainCount(maxInputBytes);
        if (!limit) {
            refuse(refusedCount("--max-input-bytes", "a number of bytes", maxInputBytes));
        }
        options.limits.maxInputBytes = *limit;
    }
    return options;
}

// --- the output file --------------------------------------------------------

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
        refuse(printable(target) + ": cannot check the output: " + errnoText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(printable(target) + ": exists and is not a regular file; not replacing it");
    }
    struct stat source {};
    if (recording != "-" && ::stat(recording.c_str(), &source) == 0 && source.st_dev == status.st_dev &&
        source.st_ino == status.st_ino) {
        refuse(printable(target) + ": is the recording itself; not replacing it");
    }
}

// The temporary file as a signal handler sees it: a build that is stopped
// (Ctrl-C, a time-out, the file size limit) must not leave it behind either.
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

// A uniquely named file in the target's folder, removed again unless it was
// renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : target_(target) {
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        // Cut so that the name stays within the 255 bytes a name may have.
        const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
        path_ = folder + "." + base + ".partial-XXXXXX";
        const pending::SignalsHeld held;
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) {
            refuse(printable(target) + ": cannot create a file beside it: " + errnoText(errno));
        }
        pending::watch(path_);
        // mkstemp makes the file private; a generated source is as readable
        // as any file the user makes.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        static_cast<void>(::fchmod(fd_, 0666 & ~mask));
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        const pending::SignalsHeld held;
        if (!placed_) {
            ::unlink(path_.c_str());
        }
        pending::release();
    }

    void write(std::string_view text) {
        if (const int error = writeAll(fd_, text); error != 0) {
            refuse(printable(target_) + ": write error: " + errnoText(error));
        }
    }

    // Closes the file and renames it over the target.
    void place() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            refuse(printable(target_) + ": write error: " + errnoText(errno));
        }
        const pending::SignalsHeld held;
        if (::rename(path_.c_str(), target_.c_str()) != 0) {
            refuse(printable(target_) + ": cannot rename the written unit into place: " + errnoText(errno));
        }
        placed_ = true;
        pending::release();
    }

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// --- the run ----------------------------------------------------------------

void writeUnit(const Options& options) {
    checkTarget(options.output, options.recording);
    const std::string recordingName = options.recording == "-" ? "standard input" : printable(options.recording);

    std::optional<Recording> recording;
    try {
        recording = readRecording(options.recording, options.limits);
    } catch (const RecordingError& error) {
        // Starts with the recording's name already.
        refuse(printable(error.what()));
    } catch (const std::bad_alloc&) {
        refuse(recordingName + ": cannot be read: out of memory");
    }
    std::string unit;
    try {
        unit = traceUnitSource(*recording);
    } catch (const UnitTooLarge& error) {
        refuse(recordingName + ": " + error.what());
    } catch (const std::bad_alloc&) {
        recording.reset();
        refuse(recordingName + ": out of memory while writing its unit");
    }
    recording.reset();  // the unit is all that is needed now

    TemporaryFile file(options.output);
    file.write(unit);
    file.place();
}

int run(int argc, char** argv) {
    try {
        if (const std::optional<Options> options = parseCommandLine(argc, argv)) {
            writeUnit(*options);
        }
        return 0;
    } catch (const Refusal& refusal) {
        const std::string line = std::string(kProgram) + ": " + refusal.message + "\n";
        static_cast<void>(writeAll(STDERR_FILENO, line));
    } catch (const std::exception& error) {
        const std::string line = std::string(kProgram) + ": " + printable(error.what()) + "\n";
        static_cast<void>(writeAll(STDERR_FILENO, line));
    }
    return kStatusUnusable;
}

}  // namespace
}  // namespace chunkreplay

int main(int argc, char** argv) { return chunkreplay::run(argc, argv); }

// trace-unit: turns a recording into a data-set unit. Run by the build: a
// recording it cannot use stops the build with its one line. A recording
// whose edits do not give its endContent is built all the same, after one
// line starting "trace-unit: warning: ".
//
// Every error is one line on standard error, starting with "trace-unit: ",
// and status 2: a command line, recording or output target that cannot be
// used, or an output that could not be written. The output is written to a
// fresh file beside the target and renamed over it only once it is complete,
// so a failed or stopped run leaves the target as it was and no stray file
// behind (short of SIGKILL, which nothing can catch).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/command_line.hpp>
#include <chunkreplay/tools/end_content.hpp>
#include <chunkreplay/tools/replaced_file.hpp>
#include <chunkreplay/tools/unit_writer.hpp>

#ifndef CHUNKREPLAY_VERSION
#error "CHUNKREPLAY_VERSION (the project's version) must be defined by the build"
#endif

namespace chunkreplay {
namespace {

constexpr std::string_view kProgram = "trace-unit";

constexpr const char* kDescription = R"(Writes the data-set unit (C++ source) of an editing-trace recording.

RECORDING is a recording in the editing-trace JSON format, plain or
gzip-compressed (recognised by its first bytes), or - for standard input.
OUTPUT is the C++ source file to write. It is replaced only once the whole unit
is written; an OUTPUT that exists and is not a regular file (a symbolic link, a
device, a FIFO), or that is the recording itself, is refused.

The unit carries what the recording's lengths show (whether every edit lies
inside the document, the longest document and text, the largest sum), and
takes the proven check policy when every edit lies inside and none of these
reaches 2^31; otherwise the checked one.

Status: 0 written; 2 the command line, the recording or OUTPUT cannot be used,
or writing failed. Each error is one line on standard error. A recording whose
edits do not give its endContent is written all the same, after a warning line
naming it.)";

// An error of this program, ready to be the one line it prints.
struct Refusal {
    std::string message;
};

[[noreturn]] void refuse(std::string message) { throw Refusal{std::move(message)}; }

void printOrRefuse(std::string_view text) {
    if (const int error = writeAll(STDOUT_FILENO, text); error != 0) {
        refuse(std::string("write error: ") + std::strerror(error));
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
    // A program replays its edits without looking at endContent: say here,
    // while it is built, when they do not give it.
    try {
        if (const std::optional<std::string> difference = endContentMismatch(*recording)) {
            errorLine(kProgram, "warning: " + recordingName + ": " + *difference +
                                    "; a program built from it replays the edits all the same, with status 0");
        }
    } catch (const std::bad_alloc&) {
        refuse(recordingName + ": out of memory while replaying it");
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

    ReplacedFile file(options.output);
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
        errorLine(kProgram, refusal.message);
    } catch (const OutputRefused& refusal) {
        errorLine(kProgram, refusal.what());
    } catch (const std::exception& error) {
        errorLine(kProgram, printable(error.what()));
    }
    return kStatusUnusable;
}

}  // namespace
}  // namespace chunkreplay

int main(int argc, char** argv) { return chunkreplay::run(argc, argv); }

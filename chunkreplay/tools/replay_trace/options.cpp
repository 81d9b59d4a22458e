#include <chunkreplay/tools/replay_trace/options.hpp>

#include <CLI/CLI.hpp>

#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/tools/command_line.hpp>
#include <chunkreplay/tools/replay_trace/help.hpp>
#include <chunkreplay/tools/standard_output.hpp>

#ifndef CHUNKREPLAY_VERSION
#error "CHUNKREPLAY_VERSION (the project's version) must be defined by the build"
#endif

namespace chunkreplay::replay_trace {

std::optional<int> parseCommandLine(int argc, char** argv, Options& options) {
    CLI::App app(helpDescription(), std::string(kProgram));
    app.get_formatter()->column_width(24);
    app.set_version_flag("--version", std::string(kProgram) + " " + CHUNKREPLAY_VERSION, "Print the version and exit");
    auto* stats = app.add_flag("--stats", options.stats, "After the replay, print one JSON object of figures");
    auto* steps = app.add_flag("--steps", options.steps, "After each edit, print one line of JSON: its layout");
    stats->excludes(steps);
    steps->excludes(stats);
    auto* check =
        app.add_flag("--check", options.check, "Replay beside a plain byte string; status 3 where they differ");
    std::string repeat;
    std::string maxInputBytes;
    auto* repeats =
        app.add_option("--repeat", repeat, "Replay N times (N >= 1) after reading the file once")->type_name("N");
    auto* timing = app.add_flag("--time", options.time, "Report the replay time on standard error");
    // The one mode that replays nothing.
    auto* describe = app.add_flag("--describe", options.describe, "Print one JSON object of what the recording holds");
    for (CLI::Option* mode : {stats, steps, check, repeats, timing}) {
        describe->excludes(mode);
        mode->excludes(describe);
    }
    app.add_option("--max-input-bytes", maxInputBytes, "Refuse a recording of more than N bytes of JSON")
        ->type_name("N");
    app.add_option("FILE", options.file, "Recording (.json or .json.gz), or - for standard input")->type_name("");
    app.footer(helpFooter());
    // Surplus arguments are reported below, one line each.
    app.allow_extras();
    if (const std::optional<std::string> error = misreadArgument(app, argc, argv)) {
        errorLine(kProgram, *error);
        return kStatusUnusable;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        writeOutput(app.help());
        return 0;
    } catch (const CLI::CallForVersion& version) {
        writeOutput(std::string(version.what()) + "\n");
        return 0;
    } catch (const CLI::ParseError& error) {
        errorLine(kProgram, printable(error.what()) + " (replay-trace --help lists the options)");
        return kStatusUnusable;
    }
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") {
            continue;  // what follows it is not an option
        }
        errorLine(kProgram, "one recording at a time: unexpected argument " + printable(extra));
        return kStatusUnusable;
    }
    const auto count = [](const std::string& option, const std::string& text, const char* what, std::uint64_t& into) {
        const std::optional<std::uint64_t> value = plainCount(text);
        if (!value) {
            errorLine(kProgram, refusedCount(option, what, text));
            return false;
        }
        into = *value;
        return true;
    };
    if (app.count("--repeat") != 0 && !count("--repeat", repeat, "a count of runs", options.repeat)) {
        return kStatusUnusable;
    }
    if (app.count("--max-input-bytes") != 0 &&
        !count("--max-input-bytes", maxInputBytes, "a number of bytes", options.maxInputBytes)) {
        return kStatusUnusable;
    }
    if (options.file.empty()) {
        errorLine(kProgram, "no recording given: replay-trace [options] FILE (replay-trace --help lists the options)");
        return kStatusUnusable;
    }
    return std::nullopt;
}

}  // namespace chunkreplay::replay_trace

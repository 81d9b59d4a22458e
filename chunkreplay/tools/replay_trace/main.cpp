// replay-trace: replays a recording at run time through the same buffer code
// as the deliverables, and shows what the replay did.
//
// Status: 0 replayed; 1 a failure line (as a deliverable would end) or out of
// memory; 2 the recording or the command line is unusable, or the output
// could not be written; 3 --check or the recording's endContent found the
// buffer's text differing.
//
// The parts: help.cpp (the text of --help), options.cpp (the command line),
// modes.cpp (the replays), json_output.cpp (what --stats and --steps print)
// and bisection.cpp (where --check's first difference lies).

#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include <chunkreplay/tools/command_line.hpp>
#include <chunkreplay/tools/replay_trace/modes.hpp>
#include <chunkreplay/tools/replay_trace/options.hpp>
#include <chunkreplay/tools/standard_output.hpp>

namespace chunkreplay::replay_trace {
namespace {

int replayTraceMain(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parseCommandLine(argc, argv, options)) {
        return *status;
    }
    return run(options);
}

}  // namespace
}  // namespace chunkreplay::replay_trace

int main(int argc, char** argv) {
    chunkreplay::holdStandardStreams();
    int status = 0;
    try {
        status = chunkreplay::replay_trace::replayTraceMain(argc, argv);
        // The last buffered output, and any error the writes left, shows here.
        chunkreplay::closeOutput();
    } catch (const chunkreplay::WriteError& error) {
        chunkreplay::errorLine(chunkreplay::replay_trace::kProgram,
                               std::string("write error: standard output: ") + error.what());
        return chunkreplay::kStatusUnusable;
    } catch (const std::bad_alloc&) {
        // No allocation: there may be no memory left to build a line with.
        static constexpr char kLine[] = "replay-trace: out of memory\n";
        static_cast<void>(std::fwrite(kLine, 1, sizeof kLine - 1, stderr));
        return 1;
    }
    return status;
}

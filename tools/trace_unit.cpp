// trace-unit: turns a recording into a data-set unit. Run by the build; a
// recording it cannot read stops the build with the reader's message.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "recording/recording.hpp"
#include "trace/unit_writer.hpp"

int main(int argc, char** argv) {
    CLI::App app("Writes the data-set unit (C++ source) of an editing-trace recording.", "trace-unit");
    std::string recordingPath;
    std::string outputPath;
    app.add_option("RECORDING", recordingPath, "Recording in the editing-trace JSON format, plain or gzip; - for stdin")
        ->required();
    app.add_option("OUTPUT", outputPath, "C++ source file to write")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        static_cast<void>(app.exit(error));
        return 2;
    }

    try {
        const chunkreplay::Recording recording = chunkreplay::readRecording(recordingPath);
        // Written beside the target and renamed into place, so a failed run
        // never leaves a partial unit for the next build to compile.
        const std::string partial = outputPath + ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            if (!out) {
                std::cerr << outputPath << ": cannot write\n";
                return 2;
            }
            const std::string name = recordingPath == "-" ? "standard input"
                                                          : std::filesystem::path(recordingPath).filename().string();
            chunkreplay::writeTraceUnit(recording, name, out);
            out.close();
            if (!out) {
                std::cerr << outputPath << ": cannot write\n";
                std::remove(partial.c_str());
                return 2;
            }
        }
        std::filesystem::rename(partial, outputPath);
    } catch (const chunkreplay::RecordingError& error) {
        std::cerr << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << outputPath << ": " << error.what() << '\n';
        return 2;
    }
    return 0;
}

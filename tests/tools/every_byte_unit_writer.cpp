// Writes the data-set unit of everyByteRecording() to the file named by its
// argument, for the build to compile into trace_unit_bytes_test.

#include <cstdio>

#include <chunkreplay/tools/unit_writer.hpp>
#include "every_byte_recording.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: every-byte-unit-writer OUTPUT\n", stderr);
        return 2;
    }
    const std::string unit = chunkreplay::traceUnitSource(chunkreplay::testing::everyByteRecording());
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    const bool written = std::fwrite(unit.data(), 1, unit.size(), out) == unit.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}

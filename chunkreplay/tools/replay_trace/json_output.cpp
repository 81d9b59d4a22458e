#include <chunkreplay/tools/replay_trace/json_output.hpp>

#include <cstdint>
#include <vector>

#include <chunkreplay/check/buffer_text.hpp>

namespace chunkreplay::replay_trace {

namespace {

std::string jsonArray(const std::vector<std::uint64_t>& values) {
    std::string array = "[";
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index != 0) {
            array += ", ";
        }
        array += std::to_string(values[index]);
    }
    return array + "]";
}

}  // namespace

std::string stepLine(std::size_t index, const BufferLayout& layout) {
    return "{\"edit\": " + std::to_string(index) + ", \"cursor\": " + std::to_string(layout.cursor) +
           ", \"before\": " + jsonArray(layout.before) + ", \"after\": " + jsonArray(layout.after) + "}\n";
}

std::string statsObject(const Recording& recording, const ChunkBuffer& buffer, const PeakFigures& peaks) {
    const BufferLayout layout = BufferLayout::of(buffer);
    const char* endContent = !recording.endContent                      ? "absent"
                             : holdsText(buffer, *recording.endContent) ? "match"
                                                                        : "mismatch";
    std::string object = "{\n";
    const auto field = [&object](const char* key, const std::string& value, bool last = false) {
        object += std::string("  \"") + key + "\": " + value + (last ? "\n" : ",\n");
    };
    field("edits", std::to_string(recording.edits.size()));
    field("length", std::to_string(layout.length()));
    field("cursor", std::to_string(layout.cursor));
    field("before", jsonArray(layout.before));
    field("after", jsonArray(layout.after));
    field("chunks", std::to_string(layout.chunks()));
    field("emptyChunks", std::to_string(layout.emptyChunks()));
    field("longestChunk", std::to_string(layout.longestChunk()));
    field("peakChunks", std::to_string(peaks.chunks()));
    field("peakChunkLength", std::to_string(peaks.chunkLength()));
    field("endContent", std::string("\"") + endContent + "\"", true);
    return object + "}\n";
}

}  // namespace chunkreplay::replay_trace

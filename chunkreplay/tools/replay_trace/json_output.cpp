#include <chunkreplay/tools/replay_trace/json_output.hpp>

#include <nlohmann/json.hpp>

#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/tools/json_text.hpp>

namespace chunkreplay::replay_trace {

std::string stepLine(std::size_t index, const BufferLayout& layout) {
    const nlohmann::ordered_json step = {
        {"edit", index}, {"cursor", layout.cursor}, {"before", layout.before}, {"after", layout.after}};
    return jsonLine(step) + "\n";
}

std::string statsObject(const Recording& recording, const ChunkBuffer& buffer, const PeakFigures& peaks) {
    const BufferLayout layout = BufferLayout::of(buffer);
    const char* endContent = !recording.endContent                      ? "absent"
                             : holdsText(buffer, *recording.endContent) ? "match"
                                                                        : "mismatch";
    const nlohmann::ordered_json stats = {
        {"edits", recording.edits.size()},
        {"length", layout.length()},
        {"cursor", layout.cursor},
        {"before", layout.before},
        {"after", layout.after},
        {"chunks", layout.chunks()},
        {"emptyChunks", layout.emptyChunks()},
        {"longestChunk", layout.longestChunk()},
        {"peakChunks", peaks.chunks()},
        {"peakChunkLength", peaks.chunkLength()},
        {"endContent", endContent},
    };
    return jsonLines(stats);
}

}  // namespace chunkreplay::replay_trace

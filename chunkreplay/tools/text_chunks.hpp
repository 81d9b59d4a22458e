#pragma once
// The distinct texts of a recording as constant chunks: the recording's own
// pooled texts (recording/recorded_texts.hpp), laid out like the pooled texts
// of a data-set unit, with a count of 0, so that nothing is copied. A replay
// at run time then holds the very same kind of chunk as a deliverable does.
//
// The chunks refer to the recording's bytes: the recording must outlive this
// and every buffer value made with these chunks.

#include <cstdint>
#include <vector>

#include <chunkreplay/buffer/chunk.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

class TextChunks {
public:
    explicit TextChunks(const Recording& recording);

    // The chunk of Recording::texts[index]; the same object for every call.
    [[nodiscard]] const Chunk& operator[](std::uint32_t index) const { return chunks_[index]; }

private:
    std::vector<Chunk> chunks_;
};

}  // namespace chunkreplay

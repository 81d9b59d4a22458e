#pragma once
// The distinct texts of a recording as constant chunks, laid out like the
// pooled texts of a data-set unit: a count of 0, never copied or freed while
// the pool lives. A replay at run time then holds the very same kind of chunk
// as a deliverable does.

#include <cstdint>
#include <memory>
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
    std::vector<std::unique_ptr<std::uint64_t[]>> storage_;
    std::vector<Chunk> chunks_;
};

}  // namespace chunkreplay

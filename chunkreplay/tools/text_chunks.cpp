#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay {

TextChunks::TextChunks(const Recording& recording) {
    chunks_.reserve(recording.texts.size());
    for (std::size_t index = 0; index < recording.texts.size(); ++index) {
        chunks_.push_back(Chunk::fromConstant(recording.texts.header(index)));
    }
}

}  // namespace chunkreplay

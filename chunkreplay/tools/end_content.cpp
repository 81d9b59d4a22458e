#include <chunkreplay/tools/end_content.hpp>

#include <algorithm>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/check/holds_text.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay {
namespace {

std::string bytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

std::string endContentDifference(const ChunkBuffer& buffer, std::string_view endContent) {
    const std::string text = textOf(buffer);
    const auto first = std::mismatch(text.begin(), text.end(), endContent.begin(), endContent.end());
    return "the final document (" + bytesText(text.size()) + ") first differs from the recording's endContent (" +
           bytesText(endContent.size()) + ") at byte " + std::to_string(first.first - text.begin());
}

std::optional<std::string> endContentMismatch(const Recording& recording) {
    if (!recording.endContent) {
        return std::nullopt;
    }
    const TextChunks texts(recording);
    ChunkBuffer buffer = emptyBuffer();
    try {
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer, edit.position, edit.deleteCount, texts[edit.text]);
        }
    } catch (const Failure&) {
        return std::nullopt;
    }
    if (holdsText(buffer, *recording.endContent)) {
        return std::nullopt;
    }
    return endContentDifference(buffer, *recording.endContent);
}

}  // namespace chunkreplay

#include <chunkreplay/replay/apply_edit.hpp>

#include <cstdint>
#include <limits>

#include <chunkreplay/buffer/delete.hpp>
#include <chunkreplay/buffer/insert.hpp>
#include <chunkreplay/process/checked.hpp>

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN
namespace inplace {

namespace {

// applyEdit with either kind of text (buffer/inserted_text.hpp), made before
// the deletion: the same steps.
template <typename Text>
void applyEditWith(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, Text&& insertText) {
    if (deleteCount >= 1) {
        inplace::deleteRange(buffer, position, deleteCount);
        // Most deletions insert nothing: lengthOf of an empty text passes and
        // its n of 0 skips the insertion, so one test ends the edit.
        if (insertText.size() == 0) {
            return;
        }
    }
    const std::uint64_t size = insertText.size();
    // A one-byte text, the most common in an editing trace: its lengthOf
    // passes with n = 1, given as a constant, so the compiler makes the
    // rules' code for it a copy of their own with the byte counts and the
    // join tests folded (the code is the same; only n is known).
    if (size == 1) {
        inplace::insertAt(buffer, position, insertText, 1);
        return;
    }
    if constexpr (kProvenRecording) {
        // Proven: the recording's longest text is at most kLargestValue
        // bytes, so its lengthOf cannot fail.
        if (size != 0) {
            inplace::insertAt(buffer, position, insertText, static_cast<std::int32_t>(size));
        }
        return;
    }
    // lengthOf(insertText), then n >= 1, as one unsigned comparison for a text
    // of 1 to 2^31 - 1 bytes (size - 1 wraps for an empty one); the check
    // itself is made only for the others, to fail for a text too long.
    if (size - 1 < static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) [[likely]] {
        inplace::insertAt(buffer, position, insertText, static_cast<std::int32_t>(size));
        return;
    }
    static_cast<void>(lengthOf(size));
}

// The two routes of applyEdit for a chunk, each out of line, so that the
// choice between them inlines into a caller's loop.
[[gnu::noinline]] void applyHeldEdit(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                                     const Chunk& insertText) {
    applyEditWith(buffer, position, deleteCount, HeldText(insertText));
}

}  // namespace

[[gnu::flatten]] void applyEdit(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount,
                                const Chunk& insertText) {
    // As insertAt: a constant (the tools' recorded texts) needs no count.
    if (insertText.isConstant()) {
        applyEditWith(buffer, position, deleteCount, ConstantText(insertText));
        return;
    }
    applyHeldEdit(buffer, position, deleteCount, insertText);
}

void applyEdit(ChunkBuffer& buffer, std::int32_t position, std::int32_t deleteCount, ConstantText insertText) {
    applyEditWith(buffer, position, deleteCount, insertText);
}

}  // namespace inplace
CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay

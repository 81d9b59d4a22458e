// Bytes decoded into edits, applied through applyEdit and to a plain document
// with the same clipping. After every edit the texts agree and the cursor is
// the length of `before`; a copy of the buffer held across later edits stays
// exactly as it was, because reused storage must never be storage it shares.
// Some edits go to the held copy instead: two values that share cells and
// chunks both grow, so room at a shared chunk's ends cannot be taken twice.
//
// Input: five bytes per edit (a shorter tail is ignored):
//   byte 0  bits 0-2 position mode, bits 3-5 count mode, bit 6 hold a copy,
//           bit 7 edit the held copy (when there is one) instead
//   byte 1  position argument
//   byte 2  count argument
//   byte 3  bits 5-7 text-length mode, bits 0-4 high bits of the length argument
//   byte 4  low bits of the length argument

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <chunkreplay/buffer/invariants.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/process/check_policy.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "edit_model.hpp"

namespace chunkreplay {
namespace {

using fuzzing::require;

constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSmallest = std::numeric_limits<std::int32_t>::min();
// Past this the texts shrink, so that one input stays quick to check.
constexpr std::size_t kRoomyDocument = 1 << 16;

struct DecodedEdit {
    std::int32_t position;
    std::int32_t deleteCount;
    std::string text;
    bool hold;
};

std::int32_t decodePosition(unsigned mode, std::uint8_t argument, std::int32_t length, std::int32_t cursor) {
    switch (mode) {
        case 0: return cursor + static_cast<std::int8_t>(argument);  // typing around the cursor
        case 1: return cursor;
        case 2: return static_cast<std::int32_t>(static_cast<std::int64_t>(length) * argument / 255);
        case 3: return length + argument;  // at or past the end
        case 4: return -1 - argument;      // before the start
        case 5: return kSmallest + argument;
        case 6: return kLargest - argument;
        default: return length - argument;  // near the end, below 0 for short documents
    }
}

std::int32_t decodeCount(unsigned mode, std::uint8_t argument, std::int32_t length) {
    switch (mode) {
        case 0: return 0;
        case 1: return -1 - argument;
        case 2: return argument % 8;
        case 3: return argument;
        case 4: return argument * 16;  // across the merge limit
        case 5: return length + argument;
        case 6: return kLargest - argument;
        default: return kSmallest + argument;
    }
}

std::size_t decodeTextLength(unsigned mode, unsigned argument) {
    switch (mode) {
        case 0: return 0;
        case 1: return 1;
        case 2: return argument % 16;
        case 3: return argument % 1100;
        case 4: return 1020 + argument % 10;  // on either side of the merge limit
        default: return argument % 3001;
    }
}

// Bytes that differ along the text and from edit to edit, so that a piece
// in the wrong place shows in the comparison.
std::string textFor(std::size_t edit, std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>('!' + (edit * 31 + i) % 94);
    }
    return text;
}

DecodedEdit decode(const std::uint8_t* bytes, std::size_t index, const PlainDocument& model, std::int32_t cursor) {
    const auto length = static_cast<std::int32_t>(model.length());
    const unsigned op = bytes[0];
    const unsigned lengthArgument = (bytes[3] & 0x1FU) << 8U | bytes[4];
    std::size_t textLength = decodeTextLength(bytes[3] >> 5U, lengthArgument);
    if (model.length() > kRoomyDocument) {
        textLength %= 16;
    }
    return DecodedEdit{decodePosition(op & 7U, bytes[1], length, cursor), decodeCount(op >> 3U & 7U, bytes[2], length),
                       textFor(index, textLength), (op & 0x40U) != 0};
}

// A buffer value kept aside, with what it held when it was taken.
struct HeldCopy {
    ChunkBuffer buffer;
    PlainDocument text;
    BufferLayout layout;

    void requireUnchanged() const {
        assertInvariants(buffer);
        fuzzing::requireAgrees(buffer, text);
        require(BufferLayout::of(buffer) == layout);
    }
};

// Whether the rules of this build are given the edit: under the proven policy
// (the harness built with CHUNKREPLAY_PROVEN_RECORDING) only the edits a
// proven recording holds, inside the document; under the checked one all.
bool taken(const DecodedEdit& edit, const PlainDocument& model) {
    if constexpr (kEditsStayInside) {
        const std::int64_t end = std::int64_t{edit.position} + edit.deleteCount;
        return edit.position >= 0 && edit.deleteCount >= 0 && end <= static_cast<std::int64_t>(model.length());
    } else {
        return true;
    }
}

// Applies an edit to one value and its model. An edit whose range end leaves
// 32 bits raises Overflow and leaves the value as it was.
void applyBoth(ChunkBuffer& buffer, PlainDocument& model, const DecodedEdit& edit) {
    if (!taken(edit, model)) {
        return;
    }
    if (fuzzing::rangeEndOverflows(edit.position, edit.deleteCount)) {
        const ChunkBuffer kept = buffer;
        bool overflowed = false;
        try {
            static_cast<void>(applyEdit(buffer, edit.position, edit.deleteCount, Chunk::copyOf(edit.text)));
        } catch (const Overflow&) {
            overflowed = true;
        }
        require(overflowed);
        assertInvariants(kept);
        fuzzing::requireAgrees(kept, model);
        return;
    }
    buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, Chunk::copyOf(edit.text));
    assertInvariants(buffer);
    model.apply(edit.position, edit.deleteCount, edit.text);
    fuzzing::requireAgrees(buffer, model);
}

}  // namespace
}  // namespace chunkreplay

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chunkreplay;
    constexpr std::size_t kEditBytes = 5;
    ChunkBuffer buffer = emptyBuffer();
    PlainDocument model;
    std::optional<HeldCopy> held;
    for (std::size_t index = 0; (index + 1) * kEditBytes <= size; ++index) {
        if (held && (data[index * kEditBytes] & 0x80U) != 0) {
            const DecodedEdit edit = decode(data + index * kEditBytes, index, held->text, held->buffer.cursor);
            applyBoth(held->buffer, held->text, edit);
            held->layout = BufferLayout::of(held->buffer);
            fuzzing::requireAgrees(buffer, model);
            continue;
        }
        const DecodedEdit edit = decode(data + index * kEditBytes, index, model, buffer.cursor);
        if (edit.hold) {
            if (held) {
                held->requireUnchanged();
            }
            held = HeldCopy{buffer, model, BufferLayout::of(buffer)};
        }
        applyBoth(buffer, model, edit);
    }
    if (held) {
        held->requireUnchanged();
    }
    return 0;
}

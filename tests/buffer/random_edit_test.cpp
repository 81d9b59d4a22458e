// Random edits, inside the document and outside it, against a plain document
// that applies the same clipping. The proven twin takes those inside alone.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <chunkreplay/buffer/buffer_text.hpp>
#include <chunkreplay/buffer/invariants.hpp>
#include <chunkreplay/check/buffer_layout.hpp>
#include <chunkreplay/check/plain_document.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "buffer_fixture.hpp"

namespace chunkreplay {
namespace {

struct RandomEdits {
    std::mt19937 random;

    std::int32_t between(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    }

    // Mostly local typing and backspacing, with jumps, block edits and edits
    // outside the document mixed in.
    std::int32_t position(std::int32_t length, std::int32_t cursor) {
        switch (between(0, 9)) {
            case 0: return between(-50, -1);
            case 1: return between(length + 1, length + 50);
            case 2: return between(0, length);
            case 3: return length;
            default: return std::clamp(cursor + between(-2, 1), 0, length);
        }
    }
    std::int32_t count(std::int32_t length) {
        switch (between(0, 9)) {
            case 0: return between(-5, 0);
            case 1: return between(0, length + 20);
            case 2: return between(2, 1500);
            default: return between(0, 1);
        }
    }
    std::string text() {
        std::int32_t length = 0;
        switch (between(0, 19)) {
            case 0: length = between(1025, 3000); break;
            case 1: length = between(2, 1024); break;
            case 2: length = 0; break;
            default: length = 1;
        }
        return testing::patternText(static_cast<std::uint64_t>(between(0, 25)), static_cast<std::uint64_t>(length),
                                    'A');
    }
};

TEST(RandomEdits, TextAndCursorAgreeWithAPlainDocumentAfterEveryEdit) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        RandomEdits edits{std::mt19937(seed)};
        ChunkBuffer buffer = emptyBuffer();
        PlainDocument model;
        for (int step = 0; step < 3000; ++step) {
            const auto length = static_cast<std::int32_t>(model.length());
            const std::int32_t position = edits.position(length, buffer.cursor);
            const std::int32_t count = edits.count(length);
            const std::string inserted = edits.text();
            if (!testing::policyTakes(model.length(), position, count)) {
                continue;
            }

            // Every so often another value holds the buffer: it must survive
            // the edit unchanged.
            const bool hold = step % 7 == 0;
            const ChunkBuffer held = hold ? buffer : ChunkBuffer{};
            const std::string heldText = hold ? std::string(model.text()) : std::string();
            const BufferLayout heldLayout = BufferLayout::of(held);

            buffer = applyEdit(std::move(buffer), position, count, Chunk::copyOf(inserted));
            assertInvariants(buffer);
            model.apply(position, count, inserted);

            ASSERT_EQ(textOf(buffer), model.text()) << "seed " << seed << " step " << step;
            ASSERT_EQ(static_cast<std::uint64_t>(buffer.cursor), testing::totalLength(buffer.before))
                << "seed " << seed << " step " << step;
            if (hold) {
                assertInvariants(held);
                ASSERT_EQ(textOf(held), heldText) << "seed " << seed << " step " << step;
                ASSERT_EQ(BufferLayout::of(held), heldLayout) << "seed " << seed << " step " << step;
            }
        }
    }
}

}  // namespace
}  // namespace chunkreplay

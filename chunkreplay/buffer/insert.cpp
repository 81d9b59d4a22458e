#include <chunkreplay/buffer/insert.hpp>

#include <chunkreplay/buffer/byte_count.hpp>
#include <chunkreplay/buffer/cursor.hpp>
#include <chunkreplay/buffer/detail/fast_push.hpp>
#include <chunkreplay/buffer/detail/list_storage.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/buffer/merge_limit.hpp>
#include <chunkreplay/buffer/push.hpp>
#include <chunkreplay/buffer/split.hpp>
#include <chunkreplay/process/checked.hpp>

// One function per rule case (A1 to E4, in the table of docs/design.md). The
// cases that editing traces rarely reach are kept out of line, so that the
// common ones (typing at the cursor, typing inside the chunk before it)
// inline into the replay loop as a short path.
// The walk right and the split after the cursor are flattened: their pushes
// and joins are one piece of code with them.
//
// Every new cursor is documentSum of the cursor or the position and what the
// edit puts before it: it ends inside the document after the edit, so under
// the proven policy (the recording's largest sum below 2^31) its Overflow
// test is left out.

namespace chunkreplay {
CHUNKREPLAY_POLICY_NAMESPACE_BEGIN
namespace inplace {

namespace {

using detail::ListStorage;

void push(ChunkList& list, Chunk chunk) { ListStorage::push(list, std::move(chunk)); }

// The text alone becomes the chunk before the cursor (A1, A3, A5).
[[gnu::noinline]] void placeBeforeCursor(ChunkBuffer& buffer, const Chunk& text, std::int32_t n) {
    push(buffer.before, text);
    buffer.cursor = documentSum(buffer.cursor, n);
}

// A1 and a position before the start, which editing traces reach about
// never: out of line, with the text's chunk made there, so that the routes
// inlined into the replay loop hold no chunk handle of their own.
template <typename Text>
[[gnu::noinline]] void placeIntoEmptyBefore(ChunkBuffer& buffer, const Text& text, std::int32_t n) {
    placeBeforeCursor(buffer, text.chunk(), n);
}
template <typename Text>
[[gnu::noinline]] void startBeforeWith(ChunkBuffer& buffer, const Text& text, std::int32_t n) {
    push(buffer.before, text.chunk());
    buffer.cursor = n;
}

// A3 to A5: the text did not fit behind the chunk before the cursor.
[[gnu::noinline]] void arriveAtCursorBesideAFullChunk(ChunkBuffer& buffer, Chunk& text, std::int32_t n) {
    ChunkList& after = buffer.after;
    // A3
    if (after.empty()) {
        placeBeforeCursor(buffer, text, n);
        return;
    }
    // A4: the text lies just after the cursor, which does not move.
    if (chunkJoins(after.head().size(), n)) {
        ListStorage::joinInFrontOfHead(after, text);  // text·a
        return;
    }
    // A5
    placeBeforeCursor(buffer, text, n);
}

// Rule A: the position is the cursor. The chunk before the cursor is tried
// first; the text never joins both neighbours.
template <typename Text>
void arriveAtCursor(ChunkBuffer& buffer, Text& text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    // A1
    if (before.empty()) {
        placeIntoEmptyBefore(buffer, text, n);
        return;
    }
    // A2: typing behind a short head makes one test (chunkJoins). Laid out
    // to fall through: the branches that end typing here then differ from
    // those that end typing into a gap, so that the next keystroke's test
    // against the cursor is predicted from which of the two came before.
    if (chunkJoins(before.head().size(), n)) [[likely]] {
        // The sum's check before the buffer changes. Proven: it cannot
        // overflow, so nothing needs it first; taken after the join's byte
        // store, it is one add to the cursor where it lies.
        if constexpr (!kProvenRecording) {
            cursor = documentSum(cursor, n);
        }
        ListStorage::joinTextBehindHead(before, text, n);  // h·text
        if constexpr (kProvenRecording) {
            cursor += n;
        }
        return;
    }
    arriveAtCursorBesideAFullChunk(buffer, routeHandle(text.chunk()), n);
}

// Rule B: the position is the start of c, the chunk just before the cursor.
[[gnu::noinline]] void arriveAtStartOfBefore(ChunkBuffer& buffer, Chunk& text, std::int32_t n) {
    auto& [before, after, cursor] = buffer;
    const std::int32_t newCursor = documentSum(cursor, n);
    if (chunkJoins(before.head().size(), n)) {
        ListStorage::joinInFrontOfHead(before, text);  // text·c
    } else {
        // c stays nearest to the cursor; the text is not tried against the
        // chunk behind it.
        Chunk c = ListStorage::pop(before);
        push(before, text);
        push(before, std::move(c));
    }
    cursor = newCursor;
}

// pushAfter(list, suffixOf(chunk, cut)), the suffix's bytes read straight
// from the whole chunk when they join the list's head. The cases that push a
// suffix after the cursor do it first, while the chunk is whole: the only
// check left between it and their other pushes is the Size of a join within
// kMergeLimit, which cannot fail.
// The chunk's storage may go with the suffix, `chunk` becoming the prefix
// alone (pushSliceAfterKeepingPrefix).
void pushSuffixAfter(ChunkList& list, Chunk& chunk, Cut cut) {
    detail::pushSliceAfterKeepingPrefix(list, chunk, cut.k, cut.i, cut.m);
}
// The same for the head of `from`, changed where it is.
void pushSuffixOfHeadAfter(ChunkList& list, ChunkList& from, Cut cut) {
    pushSuffixAfter(list, ListStorage::ownHead(from), cut);
}

// Rule C: the position lies strictly inside c, the chunk just before the
// cursor, which starts at `start`. Where rules C and E add |prefix| to the
// start of the cut chunk, the sum is the position itself, from which k was
// computed without overflow, so it is not checked again.

// C1: (prefix·text·suffix, rest)
// The cursor first: the splice, which makes no checks, ends with a byte store
// after which the cursor would be read again.
// It takes |prefix| alone, so that the common case does not pack both
// lengths into one register for the rarer ones.
template <typename Text>
void joinAllBefore(ChunkBuffer& buffer, std::int32_t k, Text& text, std::int32_t n) {
    buffer.cursor = documentSum(buffer.cursor, n);
    ListStorage::spliceTextIntoHead(buffer.before, byteCount(k), text, n);
}

// C2: (prefix·text, rest), the suffix pushed after the cursor
[[gnu::noinline]] void joinPrefixBefore(ChunkBuffer& buffer, std::int32_t position, Cut cut, const Chunk& text,
                                        std::int32_t n) {
    buffer.cursor = documentSum(position, n);
    pushSuffixOfHeadAfter(buffer.after, buffer.before, cut);
    ListStorage::updateHead(buffer.before,
                            [cut, &text](Chunk c) { return concatChunks(prefixOf(std::move(c), cut), text); });
}

// C3: the prefix pushed onto rest, text·suffix put in front of after without a
// join with its old head
[[gnu::noinline]] void joinSuffixBefore(ChunkBuffer& buffer, std::int32_t position, Cut cut, const Chunk& text) {
    buffer.cursor = position;
    Chunk c = ListStorage::pop(buffer.before);
    Chunk suffix = suffixOf(c, cut);
    inplace::pushBefore(buffer.before, prefixOf(std::move(c), cut));
    push(buffer.after, concatChunks(text, std::move(suffix)));
}

// C4: nothing joins; all three pieces go after the cursor, which moves back to
// the start of c
[[gnu::noinline]] void joinNoneBefore(ChunkBuffer& buffer, std::int32_t start, Cut cut, const Chunk& text) {
    Chunk c = ListStorage::pop(buffer.before);
    push(buffer.after, suffixOf(c, cut));
    push(buffer.after, text);
    push(buffer.after, prefixOf(std::move(c), cut));
    buffer.cursor = start;
}

// start < position < cursor, and the seek computed start as cursor - |c|,
// |c| passing lengthOf: so k = position - start lies strictly inside c (the
// difference cannot overflow), and |c| is read without that check again.
template <typename Text>
void splitBefore(ChunkBuffer& buffer, std::int32_t position, std::int32_t start, Text& text, std::int32_t n) {
    const std::int32_t k = position - start;
    // C1 into the chunk's gap, tried before the split case: a gap that holds
    // the text means that prefix·text·suffix fits (no chunk with a gap passes
    // kGappedChunkLimit, which is kMergeLimit), the case that chooseSplitCase
    // would pick, and n + |c| has not overflowed.
    if (ListStorage::headGapHolds(buffer.before, n)) [[likely]] {
        buffer.cursor = documentSum(buffer.cursor, n);
        ListStorage::fillGapOfHead(buffer.before, byteCount(k), text, n);
        return;
    }
    const auto length = static_cast<std::int32_t>(buffer.before.head().size());
    const SplitCase splitCase = chooseSplitCase(length, k, n);
    if (splitCase == SplitCase::joinAll) [[likely]] {
        joinAllBefore(buffer, k, text, n);
        return;
    }
    // The lengths of both pieces only for the cases that cut the chunk.
    const Cut cut = cutAt(length, k);
    switch (splitCase) {
        case SplitCase::joinAll: return;  // made above
        case SplitCase::joinPrefix: return joinPrefixBefore(buffer, position, cut, text.chunk(), n);
        case SplitCase::joinSuffix: return joinSuffixBefore(buffer, position, cut, text.chunk());
        case SplitCase::joinNone: return joinNoneBefore(buffer, start, cut, text.chunk());
    }
}

// Rule D: the position is the end of a, the chunk just after the cursor.
[[gnu::noinline]] void arriveAtEndOfAfter(ChunkBuffer& buffer, Chunk& text, std::int32_t n) {
    ChunkList& after = buffer.after;
    if (chunkJoins(after.head().size(), n)) {
        ListStorage::joinBehindHead(after, text);  // a·text
        return;
    }
    // The text may still join the chunk that follows a.
    Chunk a = ListStorage::pop(after);
    inplace::pushAfter(after, text);
    push(after, std::move(a));
}

// Rule E: the position lies strictly inside a, the chunk just after the cursor.
// Not the mirror of rule C: the prefix goes to the before side without a join
// test, and with no join at all the text and prefix stay before the cursor.

// E1: (prefix·text·suffix, before); the cursor passes all of it
void joinAllAfter(ChunkBuffer& buffer, std::int32_t position, Cut cut, Chunk& text, std::int32_t n) {
    buffer.cursor = documentSum(documentSum(position, n), cut.m);
    // Spliced where it is, then moved across with its cell.
    ListStorage::spliceIntoHead(buffer.after, byteCount(cut.k), text);
    ListStorage::moveHead(buffer.after, buffer.before);
}

// E2: (prefix·text, before), the suffix pushed onto rest
void joinPrefixAfter(ChunkBuffer& buffer, std::int32_t position, Cut cut, const Chunk& text, std::int32_t n) {
    buffer.cursor = documentSum(position, n);
    Chunk a = ListStorage::pop(buffer.after);
    pushSuffixAfter(buffer.after, a, cut);
    push(buffer.before, concatChunks(prefixOf(std::move(a), cut), text));
}

// E3: the prefix put in front of before with no join test, (text·suffix, rest)
void joinSuffixAfter(ChunkBuffer& buffer, std::int32_t position, Cut cut, const Chunk& text) {
    buffer.cursor = position;
    Chunk a = ListStorage::pop(buffer.after);
    Chunk suffix = suffixOf(a, cut);
    push(buffer.before, prefixOf(std::move(a), cut));
    push(buffer.after, concatChunks(text, std::move(suffix)));
}

// E4: nothing joins; (text, prefix, before), the suffix pushed onto rest
void joinNoneAfter(ChunkBuffer& buffer, std::int32_t position, Cut cut, const Chunk& text, std::int32_t n) {
    buffer.cursor = documentSum(position, n);
    Chunk a = ListStorage::pop(buffer.after);
    pushSuffixAfter(buffer.after, a, cut);
    push(buffer.before, prefixOf(std::move(a), cut));
    push(buffer.before, text);
}

// cursor < position < cursor + |a| (the end of a, as the seek computed it, |a|
// passing lengthOf): so k = position - cursor lies strictly inside a (the
// difference cannot overflow), and |a| is read without that check again.
[[gnu::noinline, gnu::flatten]] void splitAfter(ChunkBuffer& buffer, std::int32_t position, Chunk& text,
                                                std::int32_t n) {
    const auto length = static_cast<std::int32_t>(buffer.after.head().size());
    const std::int32_t k = position - buffer.cursor;
    const Cut cut = cutAt(length, k);
    switch (chooseSplitCase(length, k, n)) {
        case SplitCase::joinAll: return joinAllAfter(buffer, position, cut, text, n);
        case SplitCase::joinPrefix: return joinPrefixAfter(buffer, position, cut, text, n);
        case SplitCase::joinSuffix: return joinSuffixAfter(buffer, position, cut, text);
        case SplitCase::joinNone: return joinNoneAfter(buffer, position, cut, text, n);
    }
}

// The position lies after the cursor.
[[gnu::noinline, gnu::flatten]] void insertAfterCursor(ChunkBuffer& buffer, std::int32_t position, Chunk& text,
                                                       std::int32_t n) {
    // The end of a, as the seek's last test computed it.
    const std::int32_t end = inplace::seekRight(buffer, position);
    // Past the end, appended; not under kEditsStayInside, where the
    // position is at most the document's length.
    if (!kEditsStayInside && buffer.after.empty()) {
        push(buffer.after, text);
        return;
    }
    if (position == end) {
        arriveAtEndOfAfter(buffer, text, n);
        return;
    }
    splitAfter(buffer, position, text, n);
}

// The walk, for either kind of inserted text (buffer/inserted_text.hpp).
template <typename Text>
void insertAtWith(ChunkBuffer& buffer, std::int32_t position, Text& text, std::int32_t n) {
    if (position == buffer.cursor) {
        arriveAtCursor(buffer, text, n);
        return;
    }
    if (position > buffer.cursor) {
        insertAfterCursor(buffer, position, routeHandle(text.chunk()), n);
        return;
    }
    // Before the cursor: the start of c, as the seek's last test computed it.
    const std::int32_t start = inplace::seekLeft(buffer, position);
    // Before the start, prepended: only a negative position gets here, never
    // under kEditsStayInside.
    if (!kEditsStayInside && buffer.before.empty()) {
        startBeforeWith(buffer, text, n);
        return;
    }
    if (position == start) {
        arriveAtStartOfBefore(buffer, routeHandle(text.chunk()), n);
        return;
    }
    splitBefore(buffer, position, start, text, n);
}

}  // namespace

void insertAt(ChunkBuffer& buffer, std::int32_t position, const Chunk& text) {
    insertAt(buffer, position, text, lengthOf(text));
}

void insertAt(ChunkBuffer& buffer, std::int32_t position, const Chunk& text, std::int32_t n) {
    // A constant needs no count (buffer/inserted_text.hpp), and is read as
    // the replay reads its texts.
    if (text.isConstant()) {
        insertAt(buffer, position, ConstantText(text), n);
        return;
    }
    HeldText held(text);
    insertAtWith(buffer, position, held, n);
}

void insertAt(ChunkBuffer& buffer, std::int32_t position, HeldText& text, std::int32_t n) {
    insertAtWith(buffer, position, text, n);
}

void insertAt(ChunkBuffer& buffer, std::int32_t position, ConstantText text, std::int32_t n) {
    insertAtWith(buffer, position, text, n);
}

}  // namespace inplace
CHUNKREPLAY_POLICY_NAMESPACE_END
}  // namespace chunkreplay

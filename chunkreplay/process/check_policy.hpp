#pragma once
// The two check policies of the rules, chosen when a unit is compiled.
//
// checked makes every check of the rules: it is the policy of the library,
// of replay-trace and of every recording that is not proven. proven is chosen
// only by a generated data-set unit whose generator has shown, from the
// recording itself, that every edit lies inside the document and that no
// length or sum of the replay reaches 2^31 (trace-unit writes those facts
// into the unit and static_asserts them against the bounds below); such a
// unit defines CHUNKREPLAY_PROVEN_RECORDING before its includes. Under it the
// checks that those facts make impossible are left out, each where it stands
// with the fact named.
//
// The rules have one implementation: the code that depends on the policy is
// compiled once per policy, into an inline namespace named after it
// (chunkreplay::checked or chunkreplay::proven), so the two never share a
// name; a program links either, and a test may link both. That code stands
// between CHUNKREPLAY_POLICY_NAMESPACE_BEGIN and _END inside a plain
// `namespace chunkreplay {`, which editors and indexers read as it stands.
// The failures themselves (process/failure.hpp) are the same for both.
//
// The proven rules trust what they are given: code of its own that defines
// CHUNKREPLAY_PROVEN_RECORDING must give them only edits that a proven
// recording could hold.

#include <cstdint>
#include <limits>

#include <chunkreplay/process/checked.hpp>

#if defined(CHUNKREPLAY_PROVEN_RECORDING)
#define CHUNKREPLAY_POLICY_NAMESPACE_BEGIN inline namespace proven {
#else
#define CHUNKREPLAY_POLICY_NAMESPACE_BEGIN inline namespace checked {
#endif
#define CHUNKREPLAY_POLICY_NAMESPACE_END }

namespace chunkreplay {

// What the facts of a proven recording are held to: every document length,
// every text and every sum that the rules form stays at or below this.
namespace proof {
inline constexpr std::int64_t kLargestValue = std::numeric_limits<std::int32_t>::max();
}  // namespace proof

CHUNKREPLAY_POLICY_NAMESPACE_BEGIN

#if defined(CHUNKREPLAY_PROVEN_RECORDING)
inline constexpr bool kProvenRecording = true;
#else
inline constexpr bool kProvenRecording = false;
#endif

// Whether every position and range the rules are given lies inside the
// document: proven, for every edit of the recording 0 <= position <= length,
// deleteCount >= 0 and position + deleteCount <= length. The rules' clipping
// tests (a seek that runs out of chunks, an edit before the start or past the
// end) are then left out.
inline constexpr bool kEditsStayInside = kProvenRecording;

// An offset or length of the document plus a length that follows it inside
// the document: a cursor or position and a text, a chunk or a count. Proven:
// the sum is at most the recording's largest sum, at most kLargestValue, so
// it cannot overflow.
[[nodiscard]] inline std::int32_t documentSum(std::int32_t a, std::int32_t b) {
    if constexpr (kProvenRecording) {
        return a + b;
    } else {
        return checkedAdd(a, b);
    }
}

// An offset of the document minus a length that lies before it inside the
// document. Proven: both lie between 0 and the longest document, at most
// kLargestValue, so the difference cannot overflow.
[[nodiscard]] inline std::int32_t documentDifference(std::int32_t a, std::int32_t b) {
    if constexpr (kProvenRecording) {
        return a - b;
    } else {
        return checkedSub(a, b);
    }
}

// lengthOf of a chunk that lies in the buffer. Proven: the chunk is part of
// the document, no longer than the longest document, at most kLargestValue.
[[nodiscard]] inline std::int32_t lengthInDocument(std::uint64_t size) {
    if constexpr (kProvenRecording) {
        return static_cast<std::int32_t>(size);
    } else {
        return lengthOf(size);
    }
}

CHUNKREPLAY_POLICY_NAMESPACE_END

}  // namespace chunkreplay

#pragma once
// assertInvariants: the whole of a buffer value checked against the
// invariants of ChunkBuffer and of every block it holds, for the tests and
// fuzzers to call after every edit. The replay never calls it; unlike the
// asserts inside the operations it is made in every build.

#include <chunkreplay/buffer/chunk_buffer.hpp>

namespace chunkreplay {

// Writes what does not hold to stderr and aborts: `cursor` is not the total
// length of `before`, or a block breaks its byte area's invariant
// (buffer/byte_area.hpp). Cost: O(chunks), each chunk's header read and none
// of its bytes.
void assertInvariants(const ChunkBuffer& buffer);

}  // namespace chunkreplay

/*
 * Throws for sums out of range and lengths beyond 32 bits.
 */
#include "process/checked.hpp"

namespace chunkreplay {

void throwOverflow() { throw Overflow{}; }

void throwSequenceLength() { throw Fail{"Sequence.length"}; }

}  // namespace chunkreplay

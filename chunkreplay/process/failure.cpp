#include <chunkreplay/process/failure.hpp>

namespace chunkreplay {

void throwOverflow() { throw Overflow{}; }

void throwSize() { throw Size{}; }

void throwSubscript() { throw Subscript{}; }

void throwSequenceLength() { throw Fail{"Sequence.length"}; }

}  // namespace chunkreplay

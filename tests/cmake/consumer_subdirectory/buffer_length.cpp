#include <chunkreplay/buffer/insert.hpp>

int main() {
    const auto buffer = chunkreplay::insertAt(chunkreplay::emptyBuffer(), 0, chunkreplay::Chunk::copyOf("hello"));
    return buffer.cursor == 5 ? 0 : 1;
}

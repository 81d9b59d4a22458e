#include <chunkreplay/buffer/storage.hpp>

#include <cstdlib>

#include <chunkreplay/process/termination.hpp>

namespace chunkreplay::storage {

FreeBlock* freeLists[kClassCount] = {};

void* allocateFresh(std::size_t bytes) {
    void* block = std::malloc(blockSize(bytes));
    if (block == nullptr) [[unlikely]] {
        reportOutOfMemory();
    }
    return block;
}

void releaseLarge(void* block) { std::free(block); }

}  // namespace chunkreplay::storage

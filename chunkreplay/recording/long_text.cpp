#include <chunkreplay/recording/long_text.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace chunkreplay {

namespace {

// Mapped directly rather than taken from malloc, which may keep freed blocks
// resident for reuse.
char* mapBlock() {
    void* block = mmap(nullptr, LongText::kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {  // NOLINT: the macro's own cast
        throw std::bad_alloc();
    }
    return static_cast<char*>(block);
}

void unmapBlock(char* block) noexcept { munmap(block, LongText::kBlockSize); }

}  // namespace

LongText::~LongText() { release(); }

void LongText::release() noexcept {
    for (char* block : blocks_) {
        unmapBlock(block);
    }
    blocks_.clear();
    size_ = 0;
}

void LongText::append(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t used = size_ % kBlockSize;
        if (used == 0) {
            char* block = mapBlock();
            try {
                blocks_.push_back(block);
            } catch (...) {
                unmapBlock(block);
                throw;
            }
        }
        const std::size_t step = std::min(piece.size(), kBlockSize - used);
        std::memcpy(blocks_.back() + used, piece.data(), step);
        size_ += step;
        piece.remove_prefix(step);
    }
}

template <typename Put>
void LongText::drain(Put put) {
    std::size_t left = size_;
    for (char*& block : blocks_) {
        const std::size_t step = std::min(left, kBlockSize);
        put(block, step);
        left -= step;
        unmapBlock(block);
        block = nullptr;
    }
    blocks_.clear();
    size_ = 0;
}

void LongText::moveInto(std::string& text) {
    std::string joined;
    joined.reserve(size_);  // touched only as it is filled
    drain([&joined](const char* block, std::size_t step) { joined.append(block, step); });
    text = std::move(joined);
}

void LongText::moveTo(char* into) {
    drain([&into](const char* block, std::size_t step) {
        std::memcpy(into, block, step);
        into += step;
    });
}

}  // namespace chunkreplay

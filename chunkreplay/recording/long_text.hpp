#pragma once
// A string too long to grow by doubling without holding it twice: gathered
// in blocks mapped one by one and joined once at its end, each block unmapped
// as soon as it is copied. A text of n bytes then peaks at n and one block,
// where a buffer that doubles briefly holds both its old and its new copy.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chunkreplay {

class LongText {
public:
    static constexpr std::size_t kBlockSize = std::size_t{4} << 20U;

    LongText() = default;
    LongText(const LongText&) = delete;
    LongText& operator=(const LongText&) = delete;
    ~LongText();

    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

    // Throws std::bad_alloc when no block can be mapped.
    void append(std::string_view piece);

    // Replaces `text` by the bytes gathered and leaves this empty.
    void moveInto(std::string& text);
    // Copies the bytes gathered to `into`, which has room for size() of them,
    // and leaves this empty.
    void moveTo(char* into);

    void clear() noexcept { release(); }

private:
    void release() noexcept;
    // Hands each block's bytes to `put`, in order, unmapping the block after.
    template <typename Put>
    void drain(Put put);

    std::vector<char*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace chunkreplay

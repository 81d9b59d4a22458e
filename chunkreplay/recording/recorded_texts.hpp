#pragma once
// The distinct texts of a recording, each stored as a constant chunk is laid
// out (buffer/byte_area.hpp, ConstantPoolLayout of one header): a header with
// a count of 0, then the bytes, then a NUL. A replay at run time wraps them as chunks where they lie
// (tools/text_chunks.hpp), so that a recording's texts are held once, however
// long they are.
//
// Short texts share arenas; a long one has a block of its own. Blocks never
// move, so a header's address holds for as long as the pool lives, through
// moves of the pool; a copy is a new pool with blocks of its own.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include <chunkreplay/buffer/byte_area.hpp>

namespace chunkreplay {

class RecordedTexts {
public:
    RecordedTexts() = default;
    RecordedTexts(const RecordedTexts& other);
    RecordedTexts& operator=(const RecordedTexts& other);
    RecordedTexts(RecordedTexts&&) noexcept = default;
    RecordedTexts& operator=(RecordedTexts&&) noexcept = default;
    ~RecordedTexts() = default;

    [[nodiscard]] std::size_t size() const noexcept { return headers_.size(); }
    [[nodiscard]] bool empty() const noexcept { return headers_.empty(); }

    [[nodiscard]] std::string_view operator[](std::size_t index) const noexcept { return bytesOf(*headers_[index]); }

    // Text `index` as a constant chunk: nothing ever writes or frees it while
    // the pool lives.
    [[nodiscard]] const ChunkHeader& header(std::size_t index) const noexcept { return *headers_[index]; }

    // Adds a copy of `text`, equal or not to one held already; returns its index.
    std::uint32_t add(std::string_view text);

    // A text written in place, for a reader whose bytes come in pieces:
    // room(size) gives room for `size` bytes at the end of the pool (any room
    // given earlier and not kept is given up), the caller writes them, and
    // keepRoom() adds them as the next text or dropRoom() gives them up.
    [[nodiscard]] char* room(std::size_t size);
    [[nodiscard]] std::string_view roomText() const noexcept { return bytesOf(*room_); }
    std::uint32_t keepRoom();
    void dropRoom() noexcept;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        Iterator() = default;
        explicit Iterator(const ChunkHeader* const* at) noexcept : at_(at) {}
        std::string_view operator*() const noexcept { return bytesOf(**at_); }
        Iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        const ChunkHeader* const* at_ = nullptr;
    };
    [[nodiscard]] Iterator begin() const noexcept { return Iterator(headers_.data()); }
    [[nodiscard]] Iterator end() const noexcept { return Iterator(headers_.data() + headers_.size()); }

private:
    // Arenas are this large; a text whose block would take more than an
    // eighth of one gets a block of its own, so that at most that much of an
    // arena is left unused when the next text does not fit.
    static constexpr std::size_t kArenaBytes = std::size_t{64} << 10U;
    static constexpr std::size_t kOwnBlockFrom = kArenaBytes / 8;

    [[nodiscard]] static std::string_view bytesOf(const ChunkHeader& header) noexcept {
        return {constantBytesOf(header), static_cast<std::size_t>(header.length)};
    }

    // Blocks are arrays of words, so that every header is aligned.
    using Block = std::unique_ptr<std::uint64_t[]>;

    std::vector<Block> blocks_;                // the arenas and the own blocks
    std::vector<const ChunkHeader*> headers_;  // text i's header
    std::uint64_t* arenaNext_ = nullptr;       // the free words of the newest arena
    std::size_t arenaWords_ = 0;
    Block ownRoom_;                // the block of the room given, when it is one of its own
    ChunkHeader* room_ = nullptr;  // the header of the room given, until it is kept
    std::size_t roomWords_ = 0;    // its words, when it lies in the arena
};

}  // namespace chunkreplay

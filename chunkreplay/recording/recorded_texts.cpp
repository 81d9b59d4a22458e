#include <chunkreplay/recording/recorded_texts.hpp>

#include <cstring>
#include <limits>
#include <new>

namespace chunkreplay {

namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);
// A pool's size is then a whole number of words.
static_assert(alignof(ChunkHeader) == kWord && sizeof(ChunkHeader) % kWord == 0);

// The words of a text's block, a pool of one constant chunk: the header, the
// bytes and their NUL.
std::size_t wordsFor(std::size_t size) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() - sizeof(ChunkHeader) - kWord;
    if (size > kLargest) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(ConstantPoolLayout{1, size}.size() / kWord);
}

// Not zeroed: a long text's pages are touched only as its bytes are written.
std::unique_ptr<std::uint64_t[]> newBlock(std::size_t words) {
    return std::make_unique_for_overwrite<std::uint64_t[]>(words);
}

}  // namespace

RecordedTexts::RecordedTexts(const RecordedTexts& other) {
    for (const std::string_view text : other) {
        add(text);
    }
}

RecordedTexts& RecordedTexts::operator=(const RecordedTexts& other) {
    if (this != &other) {
        RecordedTexts copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::uint32_t RecordedTexts::add(std::string_view text) {
    char* bytes = room(text.size());
    if (!text.empty()) {
        std::memcpy(bytes, text.data(), text.size());
    }
    return keepRoom();
}

char* RecordedTexts::room(std::size_t size) {
    dropRoom();
    const std::size_t words = wordsFor(size);
    void* place = nullptr;
    if (words * kWord >= kOwnBlockFrom) {
        ownRoom_ = newBlock(words);
        place = ownRoom_.get();
    } else {
        if (words > arenaWords_) {
            blocks_.push_back(newBlock(kArenaBytes / kWord));
            arenaNext_ = blocks_.back().get();
            arenaWords_ = kArenaBytes / kWord;
        }
        place = arenaNext_;
        roomWords_ = words;
    }
    const ConstantPoolLayout layout{1, size};
    room_ = new (place) ChunkHeader(constantChunkHeader(size, static_cast<std::uint32_t>(layout.offsetOf(0, 0))));
    char* bytes = static_cast<char*>(place) + layout.bytesAt();
    bytes[size] = '\0';
    return bytes;
}

std::uint32_t RecordedTexts::keepRoom() {
    if (headers_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("more texts than a 32-bit index counts");
    }
    headers_.push_back(room_);
    if (ownRoom_) {
        try {
            blocks_.push_back(std::move(ownRoom_));
        } catch (...) {
            headers_.pop_back();  // the room stays given, as before the call
            throw;
        }
    } else {
        arenaNext_ += roomWords_;
        arenaWords_ -= roomWords_;
    }
    room_ = nullptr;
    roomWords_ = 0;
    return static_cast<std::uint32_t>(headers_.size() - 1);
}

void RecordedTexts::dropRoom() noexcept {
    ownRoom_.reset();
    room_ = nullptr;
    roomWords_ = 0;
}

}  // namespace chunkreplay

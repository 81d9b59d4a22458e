#include <chunkreplay/check/plain_document.hpp>

#include <algorithm>
#include <cstring>

namespace chunkreplay {

void PlainDocument::moveGapTo(std::uint64_t offset) {
    char* base = bytes_.data();
    if (offset < gapStart_) {
        std::memmove(base + offset + gapLength_, base + offset, gapStart_ - offset);
    } else if (offset > gapStart_) {
        std::memmove(base + gapStart_, base + gapStart_ + gapLength_, offset - gapStart_);
    }
    gapStart_ = offset;
}

void PlainDocument::reserveGap(std::uint64_t length) {
    if (gapLength_ >= length) {
        return;
    }
    // Grow by at least the text's own length, so that a run of insertions
    // copies the document a logarithmic number of times.
    const std::uint64_t grown = std::max<std::uint64_t>(length - gapLength_, bytes_.size() / 2 + 64);
    const std::uint64_t tail = bytes_.size() - gapStart_ - gapLength_;
    bytes_.resize(bytes_.size() + grown);
    char* base = bytes_.data();
    std::memmove(base + bytes_.size() - tail, base + gapStart_ + gapLength_, tail);
    gapLength_ += grown;
}

ClippedEdit PlainDocument::apply(std::int32_t position, std::int32_t deleteCount, std::string_view text) {
    const ClippedEdit change = clipEdit(position, deleteCount, length());
    if (change.deleted != 0) {
        moveGapTo(change.start);
        gapLength_ += change.deleted;
    }
    if (!text.empty()) {
        reserveGap(text.size());
        moveGapTo(change.start);
        std::memcpy(bytes_.data() + gapStart_, text.data(), text.size());
        gapStart_ += text.size();
        gapLength_ -= text.size();
    }
    return change;
}

bool PlainDocument::holds(std::uint64_t offset, std::string_view expected) const {
    if (offset > length() || expected.size() > length() - offset) {
        return false;
    }
    const std::string_view all = bytes_;
    // The part before the gap, then the part after it.
    if (offset < gapStart_) {
        const std::uint64_t front = std::min<std::uint64_t>(expected.size(), gapStart_ - offset);
        if (all.substr(offset, front) != expected.substr(0, front)) {
            return false;
        }
        expected.remove_prefix(front);
        offset += front;
    }
    return expected.empty() || all.substr(offset + gapLength_, expected.size()) == expected;
}

std::string_view PlainDocument::text() {
    moveGapTo(length());
    return std::string_view(bytes_).substr(0, length());
}

}  // namespace chunkreplay

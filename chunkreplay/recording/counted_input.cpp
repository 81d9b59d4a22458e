#include <chunkreplay/recording/counted_input.hpp>

#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

bool CountedInput::refill() {
    blockOffset_ = offset();
    if (overLimit_) {
        throw RecordingError(name_ + ": more than " + std::to_string(limit_) +
                             " bytes of JSON text, the limit for reading a recording");
    }
    std::string_view block = source_.next();
    if (block.empty()) {
        // A source may hand out an empty block only at its end.
        blockStart_ = at_ = end_ = nullptr;
        return false;
    }
    const std::uint64_t allowed = limit_ - blockOffset_;
    if (block.size() > allowed) {
        block = block.substr(0, static_cast<std::size_t>(allowed));
        overLimit_ = true;
        if (block.empty()) {
            return refill();
        }
    }
    blockStart_ = at_ = block.data();
    end_ = block.data() + block.size();
    return true;
}

}  // namespace chunkreplay

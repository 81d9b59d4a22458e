#include <chunkreplay/recording/byte_source.hpp>

#include <cerrno>
#include <cstring>

#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

FileSource::FileSource(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)), block_(std::make_unique<char[]>(kBlockSize)) {}

std::string_view FileSource::start() {
    if (!readAhead_) {
        ahead_ = readBlock();
        readAhead_ = true;
    }
    return ahead_;
}

std::string_view FileSource::next() {
    if (readAhead_) {
        readAhead_ = false;
        return ahead_;
    }
    return readBlock();
}

std::string_view FileSource::readBlock() {
    if (ended_) {
        return {};
    }
    // fread fills the block unless the stream ends or fails, so a short block
    // is the last one.
    const std::size_t got = std::fread(block_.get(), 1, kBlockSize, stream_);
    if (got < kBlockSize) {
        if (std::ferror(stream_) != 0) {
            throw RecordingError(name_ + ": cannot read: " + std::strerror(errno));
        }
        ended_ = true;
    }
    return {block_.get(), got};
}

}  // namespace chunkreplay

#include <chunkreplay/recording/gzip_source.hpp>

#include <algorithm>
#include <limits>

#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

namespace {

constexpr unsigned char kMagic0 = 0x1FU;
constexpr unsigned char kMagic1 = 0x8BU;

}  // namespace

bool startsLikeGzip(std::string_view start) noexcept {
    return start.size() >= 2 && static_cast<unsigned char>(start[0]) == kMagic0 &&
           static_cast<unsigned char>(start[1]) == kMagic1;
}

GzipSource::GzipSource(ByteSource& packed, std::string name)
    : packed_(packed), name_(std::move(name)), block_(std::make_unique<char[]>(kBlockSize)) {
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
        refuse("cannot start gzip decompression");
    }
}

GzipSource::~GzipSource() { inflateEnd(&stream_); }

void GzipSource::refuse(const std::string& what) const { throw RecordingError(name_ + ": " + what); }

// Gives zlib the next packed bytes; false when there are none left.
bool GzipSource::takeInput() {
    if (pending_.empty() && !packedEnded_) {
        pending_ = packed_.next();
        packedEnded_ = pending_.empty();
    }
    if (pending_.empty()) {
        return false;
    }
    const std::size_t step = std::min<std::size_t>(pending_.size(), std::numeric_limits<uInt>::max());
    // zlib's interface is not const-correct; it never writes the input.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pending_.data()));  // NOLINT
    stream_.avail_in = static_cast<uInt>(step);
    pending_.remove_prefix(step);
    return true;
}

// After a member's end: the stream ends with the input, or another member
// follows at once.
void GzipSource::startNextMember() {
    memberEnded_ = false;
    if (stream_.avail_in == 0 && !takeInput()) {
        ended_ = true;
        return;
    }
    if (stream_.next_in[0] != kMagic0 || (stream_.avail_in >= 2 && stream_.next_in[1] != kMagic1)) {
        refuse("bytes after the end of the gzip stream");
    }
    if (inflateReset(&stream_) != Z_OK) {
        refuse("cannot restart gzip decompression");
    }
}

std::string_view GzipSource::next() {
    while (!ended_) {
        if (memberEnded_) {
            startNextMember();
            continue;
        }
        if (stream_.avail_in == 0) {
            static_cast<void>(takeInput());
        }
        stream_.next_out = reinterpret_cast<Bytef*>(block_.get());  // NOLINT
        stream_.avail_out = static_cast<uInt>(kBlockSize);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            memberEnded_ = true;
        } else if (result == Z_BUF_ERROR && stream_.avail_in == 0 && packedEnded_ && pending_.empty()) {
            refuse("truncated gzip stream");
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            refuse(std::string("corrupt gzip stream: ") + (stream_.msg != nullptr ? stream_.msg : "unknown error"));
        }
        const std::size_t produced = kBlockSize - stream_.avail_out;
        if (produced > 0) {
            return {block_.get(), produced};
        }
    }
    return {};
}

}  // namespace chunkreplay

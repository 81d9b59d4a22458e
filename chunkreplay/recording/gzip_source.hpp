#pragma once
// The inflated bytes of a gzip stream read from another source, a block at a
// time. Concatenated members are one stream (as `gzip -c a b > c` makes); a
// stream that stops before its end, or bytes after it, are refused rather
// than read as a shorter recording.

#include <zlib.h>

#include <memory>
#include <string>
#include <string_view>

#include <chunkreplay/recording/byte_source.hpp>

namespace chunkreplay {

// True when `start` begins with the gzip magic bytes.
[[nodiscard]] bool startsLikeGzip(std::string_view start) noexcept;

class GzipSource final : public ByteSource {
public:
    GzipSource(ByteSource& packed, std::string name);
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;
    ~GzipSource() override;

    std::string_view next() override;

private:
    bool takeInput();
    void startNextMember();
    [[noreturn]] void refuse(const std::string& what) const;

    static constexpr std::size_t kBlockSize = std::size_t{1} << 16U;
    ByteSource& packed_;
    std::string name_;
    z_stream stream_{};
    std::string_view pending_;  // packed bytes not yet given to zlib
    std::unique_ptr<char[]> block_;
    bool packedEnded_ = false;
    bool memberEnded_ = false;
    bool ended_ = false;
};

}  // namespace chunkreplay

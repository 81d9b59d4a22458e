#pragma once
// Where the bytes of a recording come from: memory, a file or standard input,
// or a gzip stream over one of those. A source hands its bytes out a block at
// a time, so a reader holds one block, never the whole input.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace chunkreplay {

class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;

    // The next bytes, valid until the next call; empty once the source is
    // used up. Throws RecordingError when the bytes cannot be read.
    virtual std::string_view next() = 0;
};

// Bytes already in memory, handed out in one piece.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::string_view next() override {
        const std::string_view bytes = bytes_;
        bytes_ = {};
        return bytes;
    }

private:
    std::string_view bytes_;
};

// An open stream (not owned), read in blocks. `name` is the recording's name
// as messages show it.
class FileSource final : public ByteSource {
public:
    FileSource(std::FILE* stream, std::string name);

    // The first block, read ahead and still handed out by the first next():
    // for telling a gzip stream by its first bytes.
    std::string_view start();
    std::string_view next() override;

private:
    std::string_view readBlock();

    static constexpr std::size_t kBlockSize = std::size_t{1} << 16U;
    std::FILE* stream_;
    std::string name_;
    std::unique_ptr<char[]> block_;
    std::string_view ahead_;
    bool readAhead_ = false;
    bool ended_ = false;
};

}  // namespace chunkreplay

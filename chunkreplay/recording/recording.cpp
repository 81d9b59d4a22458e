#include <chunkreplay/recording/recording.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include <chunkreplay/recording/byte_source.hpp>
#include <chunkreplay/recording/counted_input.hpp>
#include <chunkreplay/recording/gzip_source.hpp>
#include <chunkreplay/recording/json_reader.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/recording/recording_builder.hpp>

namespace chunkreplay {

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& what) { throw RecordingError(name + ": " + what); }

Recording parseSource(ByteSource& source, const std::string& name, const ReadLimits& limits) {
    CountedInput input(source, limits.maxInputBytes, name);
    RecordingBuilder builder(name);
    try {
        readJson(input, builder);
    } catch (const JsonSyntaxError& error) {
        throw RecordingError(builder.describe(error));
    }
    return builder.finish();
}

// Running out of memory is one more way a recording cannot be read.
template <typename Read>
Recording guarded(const std::string& name, Read read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        refuse(name, "cannot read: out of memory");
    } catch (const std::length_error&) {
        refuse(name, "cannot read: out of memory");
    }
}

Recording readOpenFile(std::FILE* stream, const std::string& name, const ReadLimits& limits) {
    FileSource file(stream, name);
    if (startsLikeGzip(file.start())) {
        GzipSource inflated(file, name);
        return parseSource(inflated, name, limits);
    }
    return parseSource(file, name, limits);
}

}  // namespace

Recording parseRecording(std::string_view bytes, const std::string& name, const ReadLimits& limits) {
    const std::string shown = printable(name);
    return guarded(shown, [&] {
        MemorySource source(bytes);
        if (startsLikeGzip(bytes)) {
            GzipSource inflated(source, shown);
            return parseSource(inflated, shown, limits);
        }
        return parseSource(source, shown, limits);
    });
}

Recording readRecording(const std::string& path, const ReadLimits& limits) {
    if (path == "-") {
        return guarded("standard input", [&] { return readOpenFile(stdin, "standard input", limits); });
    }
    const std::string name = printable(path);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        refuse(name, "no such file");
    }
    if (status.type() == std::filesystem::file_type::directory) {
        refuse(name, "is a directory, not a recording");
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        refuse(name, std::string("cannot open: ") + std::strerror(errno));
    }
    return guarded(name, [&] { return readOpenFile(file.get(), name, limits); });
}

}  // namespace chunkreplay

/*
 * Reads a recording, plain or gzip, into a pool of distinct texts and a list of edits that refer
 * to them by index. readRecording loads the bytes and inflates them if needed, and parseRecording
 * drives a builder with nlohmann's SAX events. The builder keeps a stack of the open containers,
 * from which nextSlot tells what the coming value must be, so the shape is checked while the input
 * streams past. After a successful parse, finish hands out the result, first turning code point
 * positions into byte positions if an inserted text is not ASCII.
 */
#include "trace/recording.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "trace/code_point_index.hpp"
#include "trace/printable.hpp"

namespace chunkreplay {

namespace {

using Json = nlohmann::json;

// Only skipped values can nest; nothing a recording needs is deeper than 4.
constexpr std::size_t kMaxDepth = 512;

[[noreturn]] void refuse(const std::string& name, const std::string& what) {
    throw RecordingError(name + ": " + what);
}

// --- reading the bytes ------------------------------------------------------

std::string readStream(std::FILE* stream, const std::string& name) {
    std::string bytes;
    char block[1 << 16];
    while (true) {
        const std::size_t got = std::fread(block, 1, sizeof block, stream);
        bytes.append(block, got);
        // A short block means end of input or an error, and ferror below tells them apart. An
        // input of exactly 65536 bytes takes a second read that returns 0.
        if (got < sizeof block) {
            break;
        }
    }
    if (std::ferror(stream) != 0) {
        refuse(name, std::string("cannot read: ") + std::strerror(errno));
    }
    return bytes;
}

std::string readFile(const std::string& path) {
    if (path == "-") {
        return readStream(stdin, "standard input");
    }
    std::error_code error;
    // The error code overload does not throw. If the status cannot be had for another reason,
    // fopen below fails or succeeds on its own and its errno gives the message.
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        refuse(path, "no such file");
    }
    // Tested here because on POSIX systems a directory can often be opened for reading and fails
    // only at the first read, with a less helpful message.
    if (status.type() == std::filesystem::file_type::directory) {
        refuse(path, "is a directory, not a recording");
    }
    // The holder closes the file also when readStream throws.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        refuse(path, std::string("cannot open: ") + std::strerror(errno));
    }
    return readStream(file.get(), path);
}

// Valid JSON text cannot start with the byte 0x1F, so a plain recording is not mistaken for gzip.
bool isGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1FU &&
           static_cast<unsigned char>(bytes[1]) == 0x8BU;
}

// Inflates every gzip member in turn; a stream that stops before its end is
// refused rather than read as a shorter recording.
std::string inflateGzip(std::string_view packed, const std::string& name) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        refuse(name, "cannot start gzip decompression");
    }
    // Set up only after inflateInit2 has succeeded; from here every way out, a refusal included,
    // frees zlib's state.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    std::string bytes;
    char block[1 << 16];
    // zlib's interface is not const-correct; it never writes the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));  // NOLINT
    std::size_t remaining = packed.size();
    int result = Z_OK;
    while (true) {
        // avail_in is narrower than size_t on common 64-bit platforms, so a very large input is
        // handed over in steps. inflate advances next_in itself, and since the input is contiguous
        // only the count needs refilling.
        if (stream.avail_in == 0 && remaining > 0) {
            const std::size_t step = std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max());
            stream.avail_in = static_cast<uInt>(step);
            remaining -= step;
        }
        stream.next_out = reinterpret_cast<Bytef*>(block);  // NOLINT
        stream.avail_out = sizeof block;
        result = inflate(&stream, Z_NO_FLUSH);
        // Appended before the result is looked at, because the call that reports the end of a
        // member can also deliver its last bytes.
        bytes.append(block, sizeof block - stream.avail_out);
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0 && remaining == 0) {
                return bytes;
            }
            // Concatenated members are one stream (as gzip -c a b > c makes).
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1FU || stream.next_in[1] != 0x8BU) {
                refuse(name, "bytes after the end of the gzip stream");
            }
            // The reset leaves next_in and avail_in alone, so the next member is read from where
            // this one ended and its bytes are appended to the same output.
            if (inflateReset(&stream) != Z_OK) {
                refuse(name, "cannot restart gzip decompression");
            }
            continue;
        }
        // Z_BUF_ERROR means no progress was possible. With output space free and no input left,
        // the stream must have stopped early; with input left, the next turn refills avail_in.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0) {
            refuse(name, "truncated gzip stream");
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            const char* message = stream.msg != nullptr ? stream.msg : "unknown error";
            refuse(name, std::string("corrupt gzip stream: ") + message);
        }
    }
}

// --- parsing ----------------------------------------------------------------

// What the SAX events build: the pooled texts and the edits, with the
// document's shape checked as it streams past. Nothing is kept of values it
// does not need, and no tree of the document is ever built.
class RecordingBuilder {
public:
    explicit RecordingBuilder(std::string name) : name_(std::move(name)) {}

    // nlohmann's SAX interface.
    bool null() { return value(Kind::Null, "null"); }
    bool boolean(bool) { return value(Kind::Boolean, "true or false"); }
    bool number_integer(Json::number_integer_t number) { return integer(number, std::to_string(number)); }
    bool number_unsigned(Json::number_unsigned_t number) {
        // A cast would turn such a number into a negative one. Passing no value lets integer()
        // report it as out of range with its own digits.
        if (number > static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return integer(std::nullopt, std::to_string(number));
        }
        return integer(static_cast<std::int64_t>(number), std::to_string(number));
    }
    bool number_float(Json::number_float_t, const std::string& literal) {
        // Integers too long for 64 bits arrive here as well.
        if (literal.find_first_of(".eE") == std::string::npos) {
            return integer(std::nullopt, literal);
        }
        // A literal such as 1.0 or 1e3 counts as a fraction even though its value is whole, so it
        // is refused as a position.
        return value(Kind::Fraction, "the number " + literal);
    }
    bool string(std::string& text) { return stringValue(text); }
    // The SAX interface requires this callback, but JSON text has no binary values.
    bool binary(Json::binary_t&) { return value(Kind::Null, "binary data"); }
    bool start_object(std::size_t) { return open(Kind::Object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Kind::Array); }
    bool end_array() { return close(); }
    bool key(std::string& key) { return objectKey(key); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        parseError_ = error.what();
        return false;
    }

    // After a failed parse: the message for it.
    [[nodiscard]] std::string failure() const {
        // A callback that returns false ends the parse without a parse_error event, so the two
        // messages have separate sources and the builder's own comes first.
        if (!failure_.empty()) {
            return failure_;
        }
        return name_ + ": " + describeParseError();
    }

    // Moves the result out, so it can be called once. An empty "txns" array is accepted and gives
    // no edits; a missing one is refused.
    Recording finish() {
        if (!sawTxns_) {
            refuse(name_, "no \"txns\" array: nothing says which edits to replay");
        }
        recording_.convertedFromCodePoints = !allAscii_;
        // In pure ASCII a code point is a byte, so the recorded numbers already are byte positions
        // and stay untouched, even where an edit reaches outside the document.
        if (!allAscii_) {
            convertToBytes();
        }
        return std::move(recording_);
    }

private:
    enum class Kind { Null, Boolean, Integer, Fraction, String, Object, Array };

    // What a container on the stack is.
    enum class Frame { Root, Txns, Txn, Patches, Patch, Skipped };

    // What the next value is expected to be.
    enum class Slot { Root, StartContent, EndContent, Txns, Txn, Patches, Patch, Position, DeleteCount, Text, Skip };

    static const char* kindName(Kind kind) {
        switch (kind) {
            case Kind::Null: return "null";
            case Kind::Boolean: return "true or false";
            case Kind::Integer: return "an integer";
            case Kind::Fraction: return "a number with a fraction or exponent";
            case Kind::String: return "a string";
            case Kind::Object: return "an object";
            case Kind::Array: return "an array";
        }
        return "a value";
    }

    // Returns false so that a callback can return the call directly, which makes the parser stop.
    // refuse, in contrast, throws, and from poolText it leaves through the parser.
    bool fail(const std::string& what) {
        failure_ = name_ + ": " + what;
        return false;
    }

    // "txns[2].patches[0]" for the patch being read, shorter above it.
    [[nodiscard]] std::string place() const {
        std::string where = "txns";
        if (inside(Frame::Txn)) {
            where += "[" + std::to_string(txnIndex_) + "]";
        }
        if (inside(Frame::Patches)) {
            where += ".patches";
        }
        if (inside(Frame::Patch)) {
            where += "[" + std::to_string(patchIndex_) + "]";
        }
        return where;
    }
    [[nodiscard]] bool inside(Frame frame) const {
        // A linear search is enough, since this is asked only while an error message is being
        // made.
        for (const Frame open : frames_) {
            if (open == frame) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::string editPlace() const {
        // The edit being read is not in the list until its patch closes, so the list's size is its
        // zero-based number.
        return "edit " + std::to_string(recording_.edits.size()) + " (" + place() + ")";
    }

    static const char* fieldName(Slot slot) {
        switch (slot) {
            case Slot::Position: return "position";
            case Slot::DeleteCount: return "deleteCount";
            default: return "insertText";
        }
    }

    // The slot of the value that comes next, from the innermost container.
    [[nodiscard]] Slot nextSlot() const {
        if (frames_.empty()) {
            return Slot::Root;
        }
        switch (frames_.back()) {
            case Frame::Root:
            // Inside these two objects the last key decides the slot; inside a patch it is the
            // number of elements already read.
            case Frame::Txn: return keySlot_;
            case Frame::Txns: return Slot::Txn;
            case Frame::Patches: return Slot::Patch;
            case Frame::Patch:
                switch (patchElements_) {
                    case 0: return Slot::Position;
                    case 1: return Slot::DeleteCount;
                    case 2: return Slot::Text;
                    default: return Slot::Skip;
                }
            case Frame::Skipped: return Slot::Skip;
        }
        return Slot::Skip;
    }

    // Checks a value against its slot. Containers are opened by open().
    bool value(Kind kind, const std::string& shown) {
        const Slot slot = nextSlot();
        // Values of the right type are taken by integer(), stringValue() and open() before they
        // get here, so every case but Skip is a refusal.
        switch (slot) {
            case Slot::Root:
                return fail("a recording is a JSON object, not " + std::string(kindName(kind)));
            case Slot::StartContent:
                return fail("\"startContent\" must be an empty string, not " + std::string(kindName(kind)));
            case Slot::EndContent:
                return fail("\"endContent\" must be a string, not " + std::string(kindName(kind)));
            case Slot::Txns:
                return fail("\"txns\" must be an array, not " + std::string(kindName(kind)));
            case Slot::Txn:
                // The innermost frame is still the "txns" array, so place() gives just "txns" and
                // the index is added here: a number as third element is reported at txns[2]. The
                // cases for patches and a patch add their missing part likewise.
                return fail(place() + "[" + std::to_string(txnIndex_) + "] must be an object with \"patches\", not " +
                            kindName(kind));
            case Slot::Patches:
                return fail(place() + ".patches must be an array, not " + std::string(kindName(kind)));
            case Slot::Patch:
                return fail("edit " + std::to_string(recording_.edits.size()) + " (" + place() + "[" +
                            std::to_string(patchIndex_) +
                            "]): a patch must be [position, deleteCount, insertText], not " + kindName(kind));
            case Slot::Position:
            case Slot::DeleteCount:
                return fail(editPlace() + ": " + fieldName(slot) + " must be an integer, not " +
                            (kind == Kind::Fraction ? shown : std::string(kindName(kind))));
            case Slot::Text:
                return fail(editPlace() + ": insertText must be a string, not " + std::string(kindName(kind)));
            case Slot::Skip:
                // nextSlot answers Skip for a fourth element too, so being directly inside a patch
                // is what tells it from a value that may be ignored.
                if (!frames_.empty() && frames_.back() == Frame::Patch) {
                    return fail(editPlace() + ": a patch must be [position, deleteCount, insertText], "
                                              "this one has more than 3 elements");
                }
                afterValue();
                return true;
        }
        return true;
    }

    bool integer(std::optional<std::int64_t> number, const std::string& shown) {
        const Slot slot = nextSlot();
        // Elsewhere an integer is either ignored or of the wrong type, and value() decides which.
        if (slot != Slot::Position && slot != Slot::DeleteCount) {
            return value(Kind::Integer, shown);
        }
        // 2147483647 passes and 2147483648 is refused. Negative numbers pass here; convertToBytes
        // refuses them when the recording has non-ASCII text.
        if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
            *number > std::numeric_limits<std::int32_t>::max()) {
            return fail(editPlace() + ": " + fieldName(slot) + " " + shown +
                        " is outside the signed 32-bit range");
        }
        (slot == Slot::Position ? position_ : deleteCount_) = static_cast<std::int32_t>(*number);
        afterValue();
        return true;
    }

    bool stringValue(std::string& text) {
        switch (nextSlot()) {
            case Slot::StartContent:
                if (!text.empty()) {
                    return fail("\"startContent\" must be empty: a replay starts from an empty document");
                }
                break;
            case Slot::EndContent:
                // The parser hands its string over by mutable reference, so the text can be moved
                // instead of copied.
                recording_.endContent = std::move(text);
                break;
            case Slot::Text: {
                pending_ = poolText(std::move(text));
                break;
            }
            default:
                return value(Kind::String, "");
        }
        afterValue();
        return true;
    }

    std::uint32_t poolText(std::string text) {
        // Equal texts share one index, and indexes follow the order of first appearance. The
        // return here also skips the ASCII scan, which the text had when it was first pooled.
        const auto found = pool_.find(text);
        if (found != pool_.end()) {
            return found->second;
        }
        if (recording_.texts.size() >= std::numeric_limits<std::uint32_t>::max()) {
            refuse(name_, "more distinct texts than fit in 32 bits");
        }
        for (const char byte : text) {
            if (static_cast<unsigned char>(byte) >= 0x80U) {
                allAscii_ = false;
                break;
            }
        }
        const auto index = static_cast<std::uint32_t>(recording_.texts.size());
        // The list takes a copy first and the map then takes the string itself; in the other order
        // the list would get a moved-from string.
        recording_.texts.push_back(text);
        pool_.emplace(std::move(text), index);
        return index;
    }

    bool open(Kind kind) {
        // Skipped containers are on the stack as well, so the limit covers all nesting: with 512
        // containers open, the next one is refused.
        if (frames_.size() >= kMaxDepth) {
            const std::string where = inside(Frame::Txns) ? place() + ": " : "";
            return fail(where + "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        const Slot slot = nextSlot();
        Frame frame = Frame::Skipped;
        if (slot == Slot::Root && kind == Kind::Object) {
            frame = Frame::Root;
        } else if (slot == Slot::Txns && kind == Kind::Array) {
            frame = Frame::Txns;
            sawTxns_ = true;
        } else if (slot == Slot::Txn && kind == Kind::Object) {
            frame = Frame::Txn;
            // Reset for each transaction, so that close() can tell one without "patches" and
            // objectKey() one that has it twice.
            sawPatches_ = false;
        } else if (slot == Slot::Patches && kind == Kind::Array) {
            frame = Frame::Patches;
            sawPatches_ = true;
            patchIndex_ = 0;
        } else if (slot == Slot::Patch && kind == Kind::Array) {
            frame = Frame::Patch;
            patchElements_ = 0;
        } else if (slot != Slot::Skip || (!frames_.empty() && frames_.back() == Frame::Patch)) {
            // Always a refusal: either the container is of the wrong kind for its slot, or it is a
            // fourth element of a patch. value() words the message.
            return value(kind, "");
        }
        frames_.push_back(frame);
        // The slot was meant for the container just opened. In an object the next key sets a new
        // one, so the old value need not be restored on closing.
        keySlot_ = Slot::Skip;
        return true;
    }

    bool close() {
        const Frame frame = frames_.back();
        if (frame == Frame::Patch) {
            // Too many elements are refused as soon as the fourth arrives, so only too few remain
            // to be caught here.
            if (patchElements_ < 3) {
                return fail(editPlace() + ": a patch must be [position, deleteCount, insertText], this one has " +
                            std::to_string(patchElements_) + (patchElements_ == 1 ? " element" : " elements"));
            }
            // All three elements have been read by now, so the pending fields belong to this patch
            // and hold nothing left over from an earlier one.
            recording_.edits.push_back({position_, deleteCount_, pending_});
        } else if (frame == Frame::Txn && !sawPatches_) {
            return fail(place() + " has no \"patches\"");
        }
        // Popped before afterValue, so that the container counts as one finished value of its
        // parent: closing a patch advances patchIndex_. The root has no parent to tell.
        frames_.pop_back();
        if (!frames_.empty()) {
            afterValue();
        }
        return true;
    }

    bool objectKey(const std::string& key) {
        keySlot_ = Slot::Skip;
        const Frame frame = frames_.back();
        if (frame == Frame::Root) {
            if (key == "startContent" || key == "endContent" || key == "txns") {
                // A second "txns" would add its edits to those of the first. Keys the builder does
                // not use may repeat, as their values are skipped.
                if (!rootKeys_.insert(key).second) {
                    return fail("\"" + key + "\" appears twice");
                }
                keySlot_ = key == "startContent" ? Slot::StartContent
                           : key == "endContent" ? Slot::EndContent
                                                 : Slot::Txns;
            }
        } else if (frame == Frame::Txn && key == "patches") {
            // The flag is set when the array opens, so a second key is caught before its value is
            // read.
            if (sawPatches_) {
                return fail(place() + ": \"patches\" appears twice");
            }
            keySlot_ = Slot::Patches;
        }
        return true;
    }

    // A value in the innermost container is complete.
    void afterValue() {
        if (frames_.empty()) {
            return;
        }
        switch (frames_.back()) {
            // The counters name the element that comes next. For messages that is the one being
            // read, and in a patch the count also selects the next slot.
            case Frame::Txns: ++txnIndex_; break;
            case Frame::Patches: ++patchIndex_; break;
            case Frame::Patch: ++patchElements_; break;
            default: break;
        }
        keySlot_ = Slot::Skip;
    }

    [[nodiscard]] std::string describeParseError() const {
        // nlohmann says "[json.exception.parse_error.101] parse error at line
        // 1, column 5: syntax error while parsing value - ..."; keep the place
        // and the reason.
        std::string message = parseError_;
        const std::string marker = "parse error at ";
        const auto at = message.find(marker);
        if (at != std::string::npos) {
            message = message.substr(at + marker.size());
        }
        std::string where;
        if (!frames_.empty() && frames_.back() != Frame::Root && inside(Frame::Txns)) {
            where = " (in " + place() + ")";
        }
        return "invalid JSON at " + printable(message) + where;
    }

    void convertToBytes() {
        CodePointIndex document;
        // The edits must be taken in order, because each position refers to the document as the
        // edits before it left it.
        for (std::size_t index = 0; index < recording_.edits.size(); ++index) {
            RecordedEdit& edit = recording_.edits[index];
            const std::int64_t position = edit.position;
            const std::int64_t count = edit.deleteCount;
            const std::int64_t length = document.codePoints();
            // The sum is 64-bit, since two 32-bit values can add up to more than 32 bits hold. The
            // test comes before replace, which does not check its range itself.
            if (position < 0 || count < 0 || position + count > length) {
                refuse(name_, "edit " + std::to_string(index) + ": position " + std::to_string(position) +
                                  " and deleteCount " + std::to_string(count) + " reach outside the document of " +
                                  std::to_string(length) +
                                  " code points; a recording with non-ASCII text must keep every edit inside the "
                                  "document");
            }
            // After "é" is inserted at 0, an edit at position 1 gets byte offset 2, and deleting
            // that one code point becomes a deletion of 2 bytes.
            const CodePointIndex::ByteRange range = document.replace(position, count, recording_.texts[edit.text]);
            constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
            // Bytes can outgrow the range where code points did not: position 1000000000 after
            // three-byte characters is offset 3000000000.
            if (range.offset > kLargest || range.length > kLargest) {
                refuse(name_, "edit " + std::to_string(index) + ": its byte offset is outside the signed 32-bit range");
            }
            edit.position = static_cast<std::int32_t>(range.offset);
            edit.deleteCount = static_cast<std::int32_t>(range.length);
        }
    }

    std::string name_;
    Recording recording_;
    // From each pooled text to its index in recording_.texts; the two grow together in poolText.
    std::unordered_map<std::string, std::uint32_t> pool_;
    std::vector<Frame> frames_;
    std::set<std::string> rootKeys_;
    // What the last key in the root or a transaction announced. It goes back to Skip once a value
    // is complete.
    Slot keySlot_ = Slot::Skip;
    bool sawTxns_ = false;
    bool sawPatches_ = false;
    bool allAscii_ = true;
    std::size_t txnIndex_ = 0;
    std::size_t patchIndex_ = 0;
    std::size_t patchElements_ = 0;
    // This and the next two fields collect the patch being read until close() makes an edit of
    // them.
    std::int32_t position_ = 0;
    std::int32_t deleteCount_ = 0;
    std::uint32_t pending_ = 0;
    std::string failure_;
    std::string parseError_;
};

}  // namespace

Recording parseRecording(std::string_view bytes, const std::string& name, const ReadLimits& limits) {
    static_cast<void>(limits);  // not enforced yet
    RecordingBuilder builder(name);
    // The last two arguments refuse anything but whitespace after the JSON value, and refuse
    // comments.
    const bool parsed = Json::sax_parse(bytes.begin(), bytes.end(), &builder, Json::input_format_t::json, true, false);
    if (!parsed) {
        throw RecordingError(builder.failure());
    }
    // Can still throw a RecordingError, for a missing "txns" or for an edit that cannot be
    // converted to bytes.
    return builder.finish();
}

Recording readRecording(const std::string& path, const ReadLimits& limits) {
    const std::string name = path == "-" ? "standard input" : path;
    std::string bytes = readFile(path);
    // The content decides, not the file's name, so standard input may be compressed too. The
    // inflated bytes are not tested again: gzip inside gzip fails as invalid JSON.
    if (isGzip(bytes)) {
        bytes = inflateGzip(bytes, name);
    }
    return parseRecording(bytes, name, limits);
}

}  // namespace chunkreplay

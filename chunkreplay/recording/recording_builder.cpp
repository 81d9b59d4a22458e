#include <chunkreplay/recording/recording_builder.hpp>

#include <algorithm>
#include <functional>
#include <limits>

#include <chunkreplay/recording/code_point_index.hpp>
#include <chunkreplay/recording/printable.hpp>

namespace chunkreplay {

namespace {

// Only skipped values can nest; nothing a recording needs is deeper than 4.
constexpr std::size_t kMaxDepth = 512;

}  // namespace

std::size_t RecordingBuilder::stringBudget() {
    switch (nextSlot()) {
        case Slot::StartContent: return 1;  // enough to tell empty from not
        case Slot::Kind: return JsonHandler::kKeyBudget;
        case Slot::EndContent:
        case Slot::Text: return JsonHandler::kKeepAll;
        default: return 0;
    }
}

std::string RecordingBuilder::describe(const JsonSyntaxError& error) const {
    std::string where;
    if (!frames_.empty() && frames_.back() != Frame::Root && inside(Frame::Txns)) {
        where = " (in " + place() + ")";
    }
    return name_ + ": invalid JSON at line " + std::to_string(error.line) + ", column " + std::to_string(error.column) +
           ": " + error.what() + where;
}

Recording RecordingBuilder::finish() {
    if (!sawTxns_) {
        fail("no \"txns\" array: nothing says which edits to replay");
    }
    recording_.convertedFromCodePoints = !allAscii_;
    recording_.transactions = txnIndex_;
    if (!allAscii_) {
        convertToBytes();
    }
    return std::move(recording_);
}

const char* RecordingBuilder::kindName(Kind kind) {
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

void RecordingBuilder::notSequential(const std::string& sign) const {
    throw NotSequential(name_ + ": " + sign +
                        ": a recording of concurrent editing, whose edits have no single order to replay");
}

std::string RecordingBuilder::place() const {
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

bool RecordingBuilder::inside(Frame frame) const {
    for (const Frame open : frames_) {
        if (open == frame) {
            return true;
        }
    }
    return false;
}

std::string RecordingBuilder::editPlace() const {
    return "edit " + std::to_string(recording_.edits.size()) + " (" + place() + ")";
}

const char* RecordingBuilder::fieldName(Slot slot) {
    switch (slot) {
        case Slot::Position: return "position";
        case Slot::DeleteCount: return "deleteCount";
        default: return "insertText";
    }
}

RecordingBuilder::Slot RecordingBuilder::nextSlot() const {
    if (frames_.empty()) {
        return Slot::Root;
    }
    switch (frames_.back()) {
        case Frame::Root:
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

void RecordingBuilder::value(Kind kind, const std::string& number) {
    const Slot slot = nextSlot();
    switch (slot) {
        case Slot::Root: fail("a recording is a JSON object, not " + std::string(kindName(kind)));
        case Slot::StartContent: fail("\"startContent\" must be an empty string, not " + std::string(kindName(kind)));
        case Slot::EndContent: fail("\"endContent\" must be a string, not " + std::string(kindName(kind)));
        case Slot::Txns: fail("\"txns\" must be an array, not " + std::string(kindName(kind)));
        case Slot::Txn:
            fail(place() + "[" + std::to_string(txnIndex_) + "] must be an object with \"patches\", not " +
                 kindName(kind));
        case Slot::Patches: fail(place() + ".patches must be an array, not " + std::string(kindName(kind)));
        case Slot::Patch:
            fail("edit " + std::to_string(recording_.edits.size()) + " (" + place() + "[" +
                 std::to_string(patchIndex_) + "]): a patch must be [position, deleteCount, insertText], not " +
                 kindName(kind));
        case Slot::Position:
        case Slot::DeleteCount:
            fail(editPlace() + ": " + fieldName(slot) + " must be an integer, not " +
                 (kind == Kind::Fraction ? "the number " + number : std::string(kindName(kind))));
        case Slot::Text: fail(editPlace() + ": insertText must be a string, not " + std::string(kindName(kind)));
        case Slot::Kind:
        case Slot::Skip:
            if (!frames_.empty() && frames_.back() == Frame::Patch) {
                fail(editPlace() +
                     ": a patch must be [position, deleteCount, insertText], "
                     "this one has more than 3 elements");
            }
            afterValue();
            return;
    }
}

void RecordingBuilder::number(const JsonNumber& number) {
    const Slot slot = nextSlot();
    const std::string shown = printableExcerpt(number.literal, JsonNumber::kLiteralKept - 1);
    if (slot != Slot::Position && slot != Slot::DeleteCount) {
        value(number.integral ? Kind::Integer : Kind::Fraction, shown);
        return;
    }
    if (number.beyond32Bits) {
        fail(editPlace() + ": " + fieldName(slot) + " " + shown + " is outside the signed 32-bit range");
    }
    if (!number.integral) {
        value(Kind::Fraction, shown);
        return;
    }
    (slot == Slot::Position ? position_ : deleteCount_) = static_cast<std::int32_t>(*number.integer);
    afterValue();
}

void RecordingBuilder::string(JsonString& text, bool cut) {
    switch (nextSlot()) {
        case Slot::StartContent:
            if (text.size() != 0) {
                fail("\"startContent\" must be empty: a replay starts from an empty document");
            }
            break;
        case Slot::EndContent: recording_.endContent = text.take(); break;
        case Slot::Kind:
            if (text.take() == "concurrent" && !cut) {
                notSequential("\"kind\" is \"concurrent\"");
            }
            break;
        case Slot::Text: pending_ = poolText(text); break;
        default: value(Kind::String, ""); return;
    }
    afterValue();
}

// The text goes straight into the pool's room, whose bytes are all there is
// of it; a text met before gives its room up again.
std::uint32_t RecordingBuilder::poolText(JsonString& text) {
    RecordedTexts& texts = recording_.texts;
    text.moveTo(texts.room(text.size()));
    const std::string_view written = texts.roomText();
    const std::size_t hash = std::hash<std::string_view>{}(written);
    const auto [first, last] = pool_.equal_range(hash);
    for (auto found = first; found != last; ++found) {
        if (texts[found->second] == written) {
            texts.dropRoom();
            return found->second;
        }
    }
    if (texts.size() >= std::numeric_limits<std::uint32_t>::max()) {
        fail("more distinct texts than fit in 32 bits");
    }
    for (const char byte : written) {
        if (static_cast<unsigned char>(byte) >= 0x80U) {
            allAscii_ = false;
            break;
        }
    }
    const std::uint32_t index = texts.keepRoom();
    pool_.emplace(hash, index);
    return index;
}

void RecordingBuilder::open(Kind kind) {
    if (frames_.size() >= kMaxDepth) {
        const std::string where = inside(Frame::Txns) ? place() + ": " : "";
        fail(where + "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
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
        sawPatches_ = false;
    } else if (slot == Slot::Patches && kind == Kind::Array) {
        frame = Frame::Patches;
        sawPatches_ = true;
        patchIndex_ = 0;
    } else if (slot == Slot::Patch && kind == Kind::Array) {
        frame = Frame::Patch;
        patchElements_ = 0;
    } else if ((slot != Slot::Skip && slot != Slot::Kind) || (!frames_.empty() && frames_.back() == Frame::Patch)) {
        value(kind, "");
    }
    frames_.push_back(frame);
    keySlot_ = Slot::Skip;
}

void RecordingBuilder::close() {
    const Frame frame = frames_.back();
    if (frame == Frame::Patch) {
        if (patchElements_ < 3) {
            fail(editPlace() + ": a patch must be [position, deleteCount, insertText], this one has " +
                 std::to_string(patchElements_) + (patchElements_ == 1 ? " element" : " elements"));
        }
        if (patchIndex_ == 0) {
            txnStarts_.push_back({recording_.edits.size(), txnIndex_});
        }
        recording_.edits.push_back({position_, deleteCount_, pending_});
    } else if (frame == Frame::Txn && !sawPatches_) {
        fail(place() + " has no \"patches\"");
    }
    frames_.pop_back();
    if (!frames_.empty()) {
        afterValue();
    }
}

void RecordingBuilder::key(std::string_view key, bool cut) {
    keySlot_ = Slot::Skip;
    if (cut) {
        return;  // longer than any key the format has
    }
    const Frame frame = frames_.back();
    if (frame == Frame::Root) {
        if (key == "startContent" || key == "endContent" || key == "txns" || key == "kind") {
            if (!rootKeys_.insert(std::string(key)).second) {
                fail("\"" + std::string(key) + "\" appears twice");
            }
            keySlot_ = key == "startContent" ? Slot::StartContent
                       : key == "endContent" ? Slot::EndContent
                       : key == "kind"       ? Slot::Kind
                                             : Slot::Txns;
        }
    } else if (frame == Frame::Txn) {
        if (key == "patches") {
            if (sawPatches_) {
                fail(place() + ": \"patches\" appears twice");
            }
            keySlot_ = Slot::Patches;
        } else if (key == "parents" || key == "agent") {
            notSequential(place() + " has \"" + std::string(key) + "\"");
        }
    }
}

// A value in the innermost container is complete.
void RecordingBuilder::afterValue() {
    if (frames_.empty()) {
        return;
    }
    switch (frames_.back()) {
        case Frame::Txns: ++txnIndex_; break;
        case Frame::Patches: ++patchIndex_; break;
        case Frame::Patch: ++patchElements_; break;
        default: break;
    }
    keySlot_ = Slot::Skip;
}

std::string RecordingBuilder::placeOf(std::size_t edit) const {
    const auto after =
        std::upper_bound(txnStarts_.begin(), txnStarts_.end(), edit,
                         [](std::size_t index, const TxnStart& start) { return index < start.firstEdit; });
    const TxnStart& start = *(after - 1);  // edit 0 starts the first entry
    return "edit " + std::to_string(edit) + " (txns[" + std::to_string(start.txn) + "].patches[" +
           std::to_string(edit - start.firstEdit) + "])";
}

void RecordingBuilder::convertToBytes() {
    CodePointIndex document;
    for (std::size_t index = 0; index < recording_.edits.size(); ++index) {
        RecordedEdit& edit = recording_.edits[index];
        const std::int64_t position = edit.position;
        const std::int64_t count = edit.deleteCount;
        const std::int64_t length = document.codePoints();
        if (position < 0 || count < 0 || position + count > length) {
            fail(placeOf(index) + ": position " + std::to_string(position) + " and deleteCount " +
                 std::to_string(count) + " reach outside the document of " + std::to_string(length) +
                 (length == 1 ? " code point" : " code points") +
                 "; a recording with non-ASCII text must keep every edit inside the document");
        }
        const CodePointIndex::ByteRange range = document.replace(position, count, recording_.texts[edit.text]);
        constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
        if (range.offset > kLargest || range.length > kLargest) {
            fail(placeOf(index) + ": its byte offset is outside the signed 32-bit range");
        }
        edit.position = static_cast<std::int32_t>(range.offset);
        edit.deleteCount = static_cast<std::int32_t>(range.length);
    }
}

}  // namespace chunkreplay

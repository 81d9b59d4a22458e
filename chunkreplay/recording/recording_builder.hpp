#pragma once
// The recording format as a state machine over JSON events: it checks the
// document's shape as it streams past, pools the texts and collects the
// edits, and converts code points to bytes at the end when a text is not
// ASCII. Nothing is kept of values it does not need, and no tree of the
// document is ever built. Every refusal is thrown at once, as a
// RecordingError (NotSequential for concurrent recordings) naming `name`.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <chunkreplay/recording/json_reader.hpp>
#include <chunkreplay/recording/recording.hpp>

namespace chunkreplay {

class RecordingBuilder final : public JsonHandler {
public:
    explicit RecordingBuilder(std::string name) : name_(std::move(name)) {}

    std::size_t stringBudget() override;
    void null() override { value(Kind::Null, ""); }
    void boolean() override { value(Kind::Boolean, ""); }
    void number(const JsonNumber& number) override;
    void string(JsonString& text, bool cut) override;
    void key(std::string_view key, bool cut) override;
    void startObject() override { open(Kind::Object); }
    void endObject() override { close(); }
    void startArray() override { open(Kind::Array); }
    void endArray() override { close(); }

    // The message for input that is not JSON, with the place in the
    // recording where it broke off.
    [[nodiscard]] std::string describe(const JsonSyntaxError& error) const;

    // After the last event: the recording, converted to bytes if need be.
    Recording finish();

private:
    enum class Kind { Null, Boolean, Integer, Fraction, String, Object, Array };

    // What a container on the stack is.
    enum class Frame { Root, Txns, Txn, Patches, Patch, Skipped };

    // What the next value is expected to be.
    enum class Slot {
        Root,
        StartContent,
        EndContent,
        Kind,
        Txns,
        Txn,
        Patches,
        Patch,
        Position,
        DeleteCount,
        Text,
        Skip
    };

    // For each transaction with patches, its index and its first edit: where
    // an edit came from, for messages after the reading.
    struct TxnStart {
        std::size_t firstEdit;
        std::size_t txn;
    };

    static const char* kindName(Kind kind);
    static const char* fieldName(Slot slot);

    [[noreturn]] void fail(const std::string& what) const { throw RecordingError(name_ + ": " + what); }
    [[noreturn]] void notSequential(const std::string& sign) const;

    // "txns[2].patches[0]" for the patch being read, shorter above it.
    [[nodiscard]] std::string place() const;
    [[nodiscard]] bool inside(Frame frame) const;
    [[nodiscard]] std::string editPlace() const;
    [[nodiscard]] std::string placeOf(std::size_t edit) const;

    // The slot of the value that comes next, from the innermost container.
    [[nodiscard]] Slot nextSlot() const;
    // Checks a value against its slot. Containers are opened by open().
    void value(Kind kind, const std::string& number);
    std::uint32_t poolText(JsonString& text);
    void open(Kind kind);
    void close();
    // A value in the innermost container is complete.
    void afterValue();
    void convertToBytes();

    std::string name_;
    Recording recording_;
    // Texts by their hash; the texts themselves are held once, in recording_.
    std::unordered_multimap<std::size_t, std::uint32_t> pool_;
    std::vector<Frame> frames_;
    std::set<std::string> rootKeys_;
    std::vector<TxnStart> txnStarts_;
    Slot keySlot_ = Slot::Skip;
    bool sawTxns_ = false;
    bool sawPatches_ = false;
    bool allAscii_ = true;
    std::size_t txnIndex_ = 0;
    std::size_t patchIndex_ = 0;
    std::size_t patchElements_ = 0;
    std::int32_t position_ = 0;
    std::int32_t deleteCount_ = 0;
    std::uint32_t pending_ = 0;
};

}  // namespace chunkreplay

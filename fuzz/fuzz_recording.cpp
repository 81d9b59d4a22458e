// Any bytes given to the recording reader give a recording or one clear
// RecordingError, never a crash, a hang or another exception, and an accepted
// input was read to its last byte. A recording that is read is then replayed
// beside a plain document, so the positions the reader hands out (converted
// ones included) are exercised too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <chunkreplay/buffer/invariants.hpp>
#include <chunkreplay/process/failure.hpp>
#include <chunkreplay/recording/gzip_source.hpp>
#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include "edit_model.hpp"

namespace chunkreplay {
namespace {

using fuzzing::require;

const std::string kName = "fuzz-input";

// A message names the input first and stays one line of printable text.
void checkMessage(std::string_view message) {
    require(message.size() > kName.size() + 2);
    require(message.substr(0, kName.size() + 2) == kName + ": ");
    for (const char byte : message) {
        const auto value = static_cast<unsigned char>(byte);
        require(value >= 0x20U && value < 0x7FU);
    }
}

void replay(const Recording& recording) {
    ChunkBuffer buffer = emptyBuffer();
    PlainDocument model;
    for (const RecordedEdit& edit : recording.edits) {
        require(edit.text < recording.texts.size());
        const std::string_view text = recording.textOf(edit);
        if (fuzzing::rangeEndOverflows(edit.position, edit.deleteCount)) {
            try {
                buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, Chunk::copyOf(text));
            } catch (const Overflow&) {
                return;  // the run would end here with its failure line
            }
            require(false);
        }
        buffer = applyEdit(std::move(buffer), edit.position, edit.deleteCount, Chunk::copyOf(text));
        assertInvariants(buffer);
        model.apply(edit.position, edit.deleteCount, text);
    }
    fuzzing::requireAgrees(buffer, model);
}

}  // namespace
}  // namespace chunkreplay

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chunkreplay;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);  // NOLINT
    Recording recording;
    try {
        recording = parseRecording(bytes, kName);
    } catch (const RecordingError& error) {
        checkMessage(error.what());
        return 0;
    }
    // Every byte of an accepted input was read: one byte less allowed, and
    // it is refused. (The limit counts inflated bytes, so not for gzip.)
    if (!startsLikeGzip(bytes)) {
        try {
            static_cast<void>(parseRecording(bytes, kName, ReadLimits{size - 1}));
            fuzzing::require(false);
        } catch (const RecordingError& error) {
            checkMessage(error.what());
        }
    }
    if (recording.convertedFromCodePoints) {
        // Converted edits were checked to lie inside the document.
        for (const RecordedEdit& edit : recording.edits) {
            fuzzing::require(edit.position >= 0 && edit.deleteCount >= 0);
        }
    }
    replay(recording);
    return 0;
}

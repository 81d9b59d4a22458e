#include <chunkreplay/bench/structure_timing.hpp>

#include <algorithm>
#include <chrono>
#include <string_view>

#include <chunkreplay/bench/cord_document.hpp>
#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>
#include <chunkreplay/bench/rope_document.hpp>
#include <chunkreplay/bench/string_document.hpp>
#include <chunkreplay/buffer/chunk_buffer.hpp>
#include <chunkreplay/check/buffer_text.hpp>
#include <chunkreplay/recording/printable.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/tools/replay_figures.hpp>
#include <chunkreplay/tools/text_chunks.hpp>

namespace chunkreplay::bench {
namespace {

// The chunk zipper as the replay programs run it: in place, with the texts
// as constant chunks.
class ChunkDocument {
public:
    explicit ChunkDocument(const TextChunks& texts) : texts_(&texts) {}

    void replay(const Recording& recording) {
        for (const RecordedEdit& edit : recording.edits) {
            inplace::applyEdit(buffer_, edit.position, edit.deleteCount, (*texts_)[edit.text]);
        }
    }
    [[nodiscard]] bool holds(std::string_view text) const { return holdsText(buffer_, text); }
    [[nodiscard]] std::string text() const { return textOf(buffer_); }

private:
    const TextChunks* texts_;
    ChunkBuffer buffer_ = emptyBuffer();
};

// Any of the mutable baselines, fed the same edits from the same memory.
template <class Document>
class BaselineDocument {
public:
    void replay(const Recording& recording) {
        for (const RecordedEdit& edit : recording.edits) {
            applyEditTo(document_, edit.position, edit.deleteCount, recording.textOf(edit));
        }
    }
    [[nodiscard]] bool holds(std::string_view text) const { return document_.text() == text; }
    [[nodiscard]] std::string text() const { return document_.text(); }

private:
    Document document_;
};

// Where the replayed text first differs from the one expected, and both lengths.
std::string difference(std::string_view replayed, std::string_view expected) {
    const auto [at, unused] = std::mismatch(replayed.begin(), replayed.end(), expected.begin(), expected.end());
    static_cast<void>(unused);
    return "at byte " + std::to_string(at - replayed.begin()) + " (" + std::to_string(replayed.size()) +
           " bytes, endContent " + std::to_string(expected.size()) + ")";
}

template <class MakeDocument>
StructureTimes timeReplays(Structure structure, const Recording& recording, const std::string& name,
                           const RunPlan& plan, MakeDocument makeDocument) {
    using Clock = std::chrono::steady_clock;
    StructureTimes times;
    double spentSeconds = 0;
    while (true) {
        auto document = makeDocument();
        const auto start = Clock::now();
        document.replay(recording);
        const auto stop = Clock::now();
        const double nanoseconds = std::chrono::duration<double, std::nano>(stop - start).count();
        times.nanoseconds.push_back(nanoseconds);
        spentSeconds += nanoseconds * 1e-9;
        if (times.nanoseconds.size() == 1) {
            if (recording.endContent && !document.holds(*recording.endContent)) {
                throw TextMismatch(std::string(nameOf(structure)) + " on " + printable(name) +
                                   ": the final text differs from endContent " +
                                   difference(document.text(), *recording.endContent));
            }
            times.endContentChecked = recording.endContent.has_value();
            times.length = recording.endContent ? recording.endContent->size() : document.text().size();
        }
        const auto runs = static_cast<int>(times.nanoseconds.size());
        if (runs >= plan.maxRuns || (runs >= plan.minRuns && spentSeconds >= plan.minSeconds)) {
            return times;
        }
    }
}

}  // namespace

StructureTimes timeStructure(Structure structure, const Recording& recording, const std::string& name,
                             const RunPlan& plan) {
    switch (structure) {
        case Structure::chunk: {
            const TextChunks texts(recording);
            return timeReplays(structure, recording, name, plan, [&texts] { return ChunkDocument(texts); });
        }
        case Structure::gap:
            return timeReplays(structure, recording, name, plan, [] { return BaselineDocument<GapBuffer>(); });
        case Structure::string:
            return timeReplays(structure, recording, name, plan, [] { return BaselineDocument<StringDocument>(); });
        case Structure::rope:
            return timeReplays(structure, recording, name, plan, [] { return BaselineDocument<RopeDocument>(); });
        case Structure::cord:
            return timeReplays(structure, recording, name, plan, [] { return BaselineDocument<CordDocument>(); });
    }
    return {};
}

}  // namespace chunkreplay::bench

// A baseline that applies edits wrongly, for baseline_programs_test: every
// text goes in with one byte too many, so the document grows past the length
// the edits leave (and the ranges it is given stay inside it). Its run must
// end with the one line that names the program.

#include <cstddef>
#include <string>
#include <string_view>

#include <chunkreplay/bench/baseline_replay.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>

namespace {

struct LossyDocument {
    chunkreplay::bench::GapBuffer buffer;

    [[nodiscard]] std::size_t size() const noexcept { return buffer.size(); }
    void erase(std::size_t position, std::size_t count) { buffer.erase(position, count); }
    void insert(std::size_t position, std::string_view text) { buffer.insert(position, std::string(text) + "+"); }
};

}  // namespace

int main() {
    LossyDocument document;
    chunkreplay::bench::replayInto(document, REPLAY_BASELINE_PROGRAM);
}

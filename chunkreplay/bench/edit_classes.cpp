// bench-classes-<recording>: what one structure spends on the edits of one
// class (bench/edit_class.hpp), counted by callgrind. Run under
//   valgrind --tool=callgrind --branch-sim=yes --collect-atstart=no <program> <structure> <class>
// it collects the instructions and branches of those edits alone: each is
// wrapped in a pair of CALLGRIND_TOGGLE_COLLECT, and its class is decided
// outside them.
//
//   <program> counts                 the edits, then each class's count
//   <program> <structure> <class>    structure: zipper, gap, gap-careful, or
//                                    none, which toggles around nothing, for
//                                    what the toggles themselves add
//
// The zipper replays as replay-<recording> does and is classified on the
// way; the gap buffers replay as bench-gap-<recording> and
// bench-gap-careful-<recording> do, after a first pass of the zipper that
// gives every edit's class. Outside callgrind the toggles do nothing.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <valgrind/callgrind.h>

#include <chunkreplay/bench/careful_gap_buffer.hpp>
#include <chunkreplay/bench/document_edit.hpp>
#include <chunkreplay/bench/edit_class.hpp>
#include <chunkreplay/bench/gap_buffer.hpp>
#include <chunkreplay/buffer/inserted_text.hpp>
#include <chunkreplay/replay/apply_edit.hpp>
#include <chunkreplay/trace/edit.hpp>

namespace {

using chunkreplay::ConstantText;
using chunkreplay::Edit;
using chunkreplay::bench::EditClass;

// CALLGRIND_TOGGLE_COLLECT without the macro's clobber of all memory, which
// would make the loop store the buffer's fields before every request and
// load them after it: work that replay-<recording>'s loop, which keeps them
// in registers from edit to edit, does not do, and that the count would
// include. Valgrind alone reads the request's block, so the asm is told that
// it reads that block and nothing else.
[[gnu::always_inline]] inline void toggleCollect() noexcept {
#if defined(__x86_64__) && defined(__SPECIAL_INSTRUCTION_PREAMBLE)
    volatile unsigned long request[6] = {VG_USERREQ__TOGGLE_COLLECT, 0, 0, 0, 0, 0};
    unsigned long result = 0;
    __asm__ volatile(__SPECIAL_INSTRUCTION_PREAMBLE "xchgq %%rbx,%%rbx"
                     : "+d"(result)
                     : "a"(&request[0]), "m"(request)
                     : "cc");
#else
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

[[noreturn]] void fail(const std::string& message, int status) {
    const std::string line = std::string(REPLAY_CLASSES_PROGRAM) + ": " + message + "\n";
    static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
    std::exit(status);
}

// The replay loop of replay-<recording>, each edit of `chosen` collected,
// and every edit's class kept in `classes` (editCount of them). Flattened, as
// that loop is, so that the rules' common paths are one piece of code with it
// and the counts are that program's.
[[gnu::noinline, gnu::flatten]] void replayZipper(std::optional<EditClass> chosen, std::vector<EditClass>& classes) {
    chunkreplay::ChunkBuffer buffer = chunkreplay::emptyBuffer();
    EditClass* editClass = classes.data();
    for (const Edit& edit : chunkreplay::editTrace()) {
        const ConstantText text(edit.insertTextHeader());
        *editClass = chunkreplay::bench::classifyEdit(buffer, edit.position, edit.deleteCount, text.size());
        const bool collect = *editClass++ == chosen;
        if (collect) {
            toggleCollect();
        }
        chunkreplay::inplace::applyEdit(buffer, edit.position, edit.deleteCount, text);
        if (collect) {
            toggleCollect();
        }
    }
}

// Every edit's class, from a replay of the zipper that collects nothing.
std::vector<EditClass> classesOfTrace() {
    std::vector<EditClass> classes(chunkreplay::editTrace().size());
    replayZipper(std::nullopt, classes);
    return classes;
}

[[gnu::noinline]] void printCounts() {
    const std::vector<EditClass> classes = classesOfTrace();
    const auto counts = chunkreplay::bench::countClasses(classes);
    std::printf("edits %zu\n", classes.size());
    for (const EditClass editClass : chunkreplay::bench::kEditClasses) {
        const std::string_view name = nameOf(editClass);
        std::printf("%.*s %zu\n", static_cast<int>(name.size()), name.data(),
                    counts[static_cast<std::size_t>(editClass)]);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        fail("write error: standard output", 2);
    }
}

// The replay loop of bench/baseline_replay.hpp, each edit of `chosen`
// collected, its clipping and the loop's own count of the length with it.
template <class Document>
[[gnu::noinline]] void replayBaseline(Document& document, const std::vector<EditClass>& classes, EditClass chosen) {
    std::size_t length = 0;
    std::size_t index = 0;
    for (const Edit& edit : chunkreplay::editTrace()) {
        const bool collect = classes[index++] == chosen;
        if (collect) {
            toggleCollect();
        }
        const chunkreplay::bench::ClippedEdit clipped =
            chunkreplay::bench::clipEdit(edit.position, edit.deleteCount, length);
        const ConstantText text(edit.insertTextHeader());
        chunkreplay::bench::applyClippedEdit(document, clipped,
                                             std::string_view(text.flatBytes(), static_cast<std::size_t>(text.size())));
        length = length - clipped.deleted + static_cast<std::size_t>(text.size());
        if (collect) {
            toggleCollect();
        }
    }
    if (document.size() != length) {
        fail("the final document holds " + std::to_string(document.size()) + " bytes, the edits leave " +
                 std::to_string(length),
             1);
    }
}

// The toggles of replayBaseline with nothing between them.
[[gnu::noinline]] void replayNothing(const std::vector<EditClass>& classes, EditClass chosen) {
    for (const EditClass editClass : classes) {
        if (editClass == chosen) {
            toggleCollect();
            toggleCollect();
        }
    }
}

std::optional<EditClass> classNamed(std::string_view name) {
    for (const EditClass editClass : chunkreplay::bench::kEditClasses) {
        if (nameOf(editClass) == name) {
            return editClass;
        }
    }
    return std::nullopt;
}

constexpr const char* kUsage = "usage: counts | {zipper|gap|gap-careful|none} {append|gap|backspace|forward|rest}";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "counts") {
        printCounts();
        return EXIT_SUCCESS;
    }
    if (argc != 3) {
        fail(kUsage, 2);
    }
    const std::string_view structure = argv[1];
    const std::optional<EditClass> chosen = classNamed(argv[2]);
    if (!chosen) {
        fail(kUsage, 2);
    }
    if (structure == "zipper") {
        std::vector<EditClass> classes(chunkreplay::editTrace().size());
        replayZipper(chosen, classes);
    } else if (structure == "gap") {
        const std::vector<EditClass> classes = classesOfTrace();
        chunkreplay::bench::GapBuffer document;
        replayBaseline(document, classes, *chosen);
    } else if (structure == "gap-careful") {
        const std::vector<EditClass> classes = classesOfTrace();
        chunkreplay::bench::CarefulGapBuffer buffer;
        chunkreplay::bench::CarefulGapBuffer::Editor document(buffer);
        replayBaseline(document, classes, *chosen);
    } else if (structure == "none") {
        replayNothing(classesOfTrace(), *chosen);
    } else {
        fail(kUsage, 2);
    }
    // Like the replays, end without tearing the structure down.
    std::exit(EXIT_SUCCESS);
}

#include <chunkreplay/process/termination.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace chunkreplay {

void exitProcess(std::int32_t status) { std::exit(status); }

void reportFailure(const Failure& failure) {
    std::string line = "unhandled exception: ";
    line += failureName(failure);
    line += '\n';
    // One call, so the line is whole even if the process dies right after;
    // there is nobody left to tell if it fails.
    static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
    exitProcess(1);
}

void reportOutOfMemory() {
    // No allocation here: there may be no memory left to build a string with.
    static constexpr char kLine[] = "out of memory\n";
    static_cast<void>(std::fwrite(kLine, 1, sizeof kLine - 1, stderr));
    exitProcess(1);
}

}  // namespace chunkreplay

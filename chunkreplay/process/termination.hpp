#pragma once
// How a run ends: exitProcess for both ends, reportFailure for the one line a
// failed run writes.

#include <cstdint>

#include <chunkreplay/process/failure.hpp>

namespace chunkreplay {

// Ends the process through the C library's exit; registers nothing of its own.
[[noreturn]] void exitProcess(std::int32_t status);

// Writes "unhandled exception: <name>\n" to stderr in one fwrite, then exits 1.
[[noreturn]] void reportFailure(const Failure& failure);

// Memory ran out: not one of the failure kinds, but still one clear line on
// stderr ("out of memory") and status 1 rather than an abort.
[[noreturn]] void reportOutOfMemory();

}  // namespace chunkreplay

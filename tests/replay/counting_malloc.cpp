// A malloc to LD_PRELOAD into a program: it passes every call on to the next
// malloc and counts the calls made from the program's own executable (not
// from libc or the loader). At exit it writes that count to the file named by
// REPLAY_MALLOC_COUNT_FILE.

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

using MallocFunction = void* (*)(std::size_t);

MallocFunction nextMalloc = nullptr;
bool resolving = false;
unsigned long callsFromProgram = 0;

// dlsym may itself ask for memory while the next malloc is being looked up.
alignas(std::max_align_t) char bootstrap[4096];
std::size_t bootstrapUsed = 0;

void* bootstrapAllocate(std::size_t size) {
    const std::size_t rounded = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (rounded > sizeof bootstrap - bootstrapUsed) {
        return nullptr;
    }
    void* block = bootstrap + bootstrapUsed;
    bootstrapUsed += rounded;
    return block;
}

// The executable is the first object the loader maps.
bool fromProgram(void* address) {
    Dl_info info;
    link_map* object = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 || object == nullptr) {
        return false;
    }
    return object->l_prev == nullptr;
}

[[gnu::destructor]] void writeCount() {
    const char* name = std::getenv("REPLAY_MALLOC_COUNT_FILE");
    if (name == nullptr) {
        return;
    }
    if (std::FILE* file = std::fopen(name, "w")) {
        std::fprintf(file, "%lu\n", callsFromProgram);
        std::fclose(file);
    }
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    if (nextMalloc == nullptr) {
        if (resolving) {
            return bootstrapAllocate(size);
        }
        resolving = true;
        nextMalloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
        resolving = false;
        if (nextMalloc == nullptr) {
            std::abort();
        }
    }
    if (fromProgram(__builtin_return_address(0))) {
        ++callsFromProgram;
    }
    return nextMalloc(size);
}

extern "C" void free(void* block) {
    using FreeFunction = void (*)(void*);
    static FreeFunction nextFree = nullptr;
    const auto* bytes = static_cast<const char*>(block);
    if (bytes >= bootstrap && bytes < bootstrap + sizeof bootstrap) {
        return;  // from the bootstrap area, never given back
    }
    if (nextFree == nullptr) {
        nextFree = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    }
    nextFree(block);
}

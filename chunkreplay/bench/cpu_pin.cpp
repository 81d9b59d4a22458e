#include <chunkreplay/bench/cpu_pin.hpp>

#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace chunkreplay::bench {
namespace {

constexpr std::size_t kCpuSlots = CPU_SETSIZE;

// The CPUs of a set as "0-3,6".
std::string cpuList(const cpu_set_t& set) {
    std::string list;
    for (std::size_t cpu = 0; cpu < kCpuSlots; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) {
            continue;
        }
        std::size_t last = cpu;
        while (last + 1 < kCpuSlots && CPU_ISSET(last + 1, &set)) {
            ++last;
        }
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(cpu);
        if (last > cpu) {
            list += '-';
            list += std::to_string(last);
        }
        cpu = last;
    }
    return list;
}

}  // namespace

std::optional<std::string> pinTo(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return "--pin " + std::to_string(cpu) + ": cannot read the CPUs this process may use: " + std::strerror(errno);
    }
    const auto slot = static_cast<std::size_t>(cpu);
    if (cpu < 0 || slot >= kCpuSlots || !CPU_ISSET(slot, &allowed)) {
        return "--pin " + std::to_string(cpu) + ": not among the CPUs this process may use (" + cpuList(allowed) + ")";
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(slot, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        return "--pin " + std::to_string(cpu) + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace chunkreplay::bench

// What fresh memory costs on this machine: the time to touch a block of new
// anonymous memory with 4 KiB pages, and with 2 MiB transparent huge pages
// asked for by madvise(MADV_HUGEPAGE) on 2 MiB-aligned memory, interleaved
// over several rounds. Loading a large document is mostly this cost, so the
// two figures say whether huge pages can pay here at all.
//
//   zelkin_fault_probe [MIB [ROUNDS]]      defaults: 256 MiB, 9 rounds
//
// Each round maps a new block, writes one byte in every 4 KiB page ("touch":
// the page faults and the kernel's zeroing) and unmaps it; then the same
// with memset over the whole block ("fill": faults plus the program's own
// writes, as a parser does). Prints the medians, the share of the huge-page
// block that really got huge pages (from /proc/self/smaps) and what the
// kernel's counters in /proc/vmstat say about the huge-page rounds: huge
// pages handed out, fallbacks to small pages and compaction stalls.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t SMALL_PAGE = 4096;
constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The counters of /proc/vmstat that tell how huge-page faults went; empty
// when the file cannot be read.
std::map<std::string, long long> thp_counters() {
    static const char* const names[] = {"thp_fault_alloc", "thp_fault_fallback",
                                        "thp_fault_fallback_charge", "compact_stall",
                                        "compact_success", "compact_fail", "pgfault"};
    std::map<std::string, long long> counters;
    std::ifstream vmstat("/proc/vmstat");
    std::string name;
    long long value = 0;
    while (vmstat >> name >> value)
        for (const char* wanted : names)
            if (name == wanted)
                counters[name] = value;
    return counters;
}

// AnonHugePages of this process in KiB, summed over its mappings; -1 when
// /proc/self/smaps cannot be read.
long long anon_huge_kib() {
    std::ifstream smaps("/proc/self/smaps");
    if (!smaps)
        return -1;
    long long total = 0;
    std::string line;
    while (std::getline(smaps, line))
        if (line.rfind("AnonHugePages:", 0) == 0)
            total += std::atoll(line.c_str() + std::strlen("AnonHugePages:"));
    return total;
}

// A fresh block of `bytes`, 2 MiB-aligned, with huge pages asked for or
// refused explicitly (so that THP "always" does not turn the small-page
// rounds into huge-page ones). `mapping` and `mapped` receive what to unmap.
// Returns nullptr when the memory cannot be mapped.
char* map_block(size_t bytes, bool huge, void*& mapping, size_t& mapped) {
    mapped = bytes + HUGE_PAGE;
    mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    char* block = reinterpret_cast<char*>((start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    if (madvise(block, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE) != 0)
        std::perror("zelkin_fault_probe: madvise");
    return block;
}

struct Round {
    double seconds = 0;
    long long huge_kib = 0;
};

// Times one pass over a fresh block: one write a page, or a memset of all.
Round time_block(size_t bytes, bool huge, bool fill) {
    void* mapping = nullptr;
    size_t mapped = 0;
    char* block = map_block(bytes, huge, mapping, mapped);
    if (block == nullptr) {
        std::perror("zelkin_fault_probe: mmap");
        std::exit(1);
    }
    const double start = now();
    if (fill)
        std::memset(block, 1, bytes);
    else
        for (size_t offset = 0; offset < bytes; offset += SMALL_PAGE)
            block[offset] = 1;
    Round round;
    round.seconds = now() - start;
    round.huge_kib = anon_huge_kib();
    munmap(mapping, mapped);
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    if (mib < 2 || rounds < 1) {
        std::fputs("usage: zelkin_fault_probe [MIB [ROUNDS]]\n", stderr);
        return 2;
    }
    const size_t bytes = mib * 1024 * 1024;
    std::vector<double> touch_small, touch_huge, fill_small, fill_huge;
    long long huge_kib_min = -1;
    std::map<std::string, long long> huge_changes;
    for (int i = 0; i < rounds; ++i) {
        touch_small.push_back(time_block(bytes, false, false).seconds);
        fill_small.push_back(time_block(bytes, false, true).seconds);
        // Only the huge-page rounds are counted in the kernel's counters.
        const auto before = thp_counters();
        const Round touched = time_block(bytes, true, false);
        const Round filled = time_block(bytes, true, true);
        const auto after = thp_counters();
        for (const auto& [name, value] : after)
            if (before.count(name))
                huge_changes[name] += value - before.at(name);
        touch_huge.push_back(touched.seconds);
        fill_huge.push_back(filled.seconds);
        const long long least = std::min(touched.huge_kib, filled.huge_kib);
        huge_kib_min = huge_kib_min < 0 ? least : std::min(huge_kib_min, least);
    }

    const double small_pages = static_cast<double>(bytes / SMALL_PAGE);
    const double huge_pages = static_cast<double>(bytes / HUGE_PAGE);
    std::printf("block %zu MiB, %d rounds, medians\n", mib, rounds);
    std::printf("touch 4 KiB pages: %.1f ms, %.0f ns a 4 KiB page\n",
                median(touch_small) * 1e3, median(touch_small) / small_pages * 1e9);
    std::printf("touch 2 MiB pages: %.1f ms, %.0f ns a 4 KiB page, %.0f us a 2 MiB page "
                "(ratio huge/small %.2f)\n",
                median(touch_huge) * 1e3, median(touch_huge) / small_pages * 1e9,
                median(touch_huge) / huge_pages * 1e6, median(touch_huge) / median(touch_small));
    std::printf("fill  4 KiB pages: %.1f ms, %.2f GB/s\n", median(fill_small) * 1e3,
                static_cast<double>(bytes) / median(fill_small) * 1e-9);
    std::printf("fill  2 MiB pages: %.1f ms, %.2f GB/s (ratio huge/small %.2f)\n",
                median(fill_huge) * 1e3, static_cast<double>(bytes) / median(fill_huge) * 1e-9,
                median(fill_huge) / median(fill_small));
    std::printf("huge pages really given: at least %lld of %zu KiB in every round\n",
                huge_kib_min, bytes / 1024);
    std::printf("vmstat over the huge-page rounds:");
    for (const auto& [name, change] : huge_changes)
        std::printf(" %s=%lld", name.c_str(), change);
    std::printf("\n");
    return 0;
}

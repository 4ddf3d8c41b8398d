// What fresh memory costs on this machine: the time to touch a block of new
// anonymous memory with 4 KiB pages, and with 2 MiB transparent huge pages
// asked for by madvise(MADV_HUGEPAGE) on 2 MiB-aligned memory, interleaved
// over several rounds. Loading a large document is mostly this cost, so the
// two figures say whether huge pages can pay here at all.
//
//   zelkin_fault_probe [MIB [ROUNDS [PAUSE_SECONDS]]]
//                                   defaults: 256 MiB, 9 rounds, no pause
//
// Each round maps a new block, writes one byte in every 4 KiB page ("touch":
// the page faults and the kernel's zeroing) and unmaps it; then the same
// with memset over the whole block ("fill": faults plus the program's own
// writes, as a parser does); then both with 2 MiB pages; then a touch of
// 4 KiB pages that were asked for first, 256 KiB at a time, with
// madvise(MADV_POPULATE_WRITE), as zelkin asks for a large document's
// pages ("asked": what a fresh page costs zelkin there). Prints the medians
// of wall and CPU time, the share of the huge-page block that really got
// huge pages (from /proc/self/smaps) and what the kernel's counters in
// /proc/vmstat say about the huge-page passes: huge pages handed out,
// fallbacks to small pages and compaction stalls. Without a pause, a pass
// gets memory that the one before it has just freed; with one, memory that
// has had time to go back where fresh memory comes from.
#include <sys/mman.h>
#include <unistd.h>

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

double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double now() { return seconds_of(CLOCK_MONOTONIC); }

// User and system time of this process: on a busy machine the wall time
// also counts the time other programs held the processor.
double cpu_now() { return seconds_of(CLOCK_PROCESS_CPUTIME_ID); }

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
    double cpu_seconds = 0;
    long long huge_kib = 0;
};

// How much the asked pass asks for in one call.
constexpr size_t ASK_STEP = 256 * 1024;

// Times one pass over a fresh block: one write a page, or a memset of all;
// with `ask`, each 256 KiB's pages asked for before they are touched.
Round time_block(size_t bytes, bool huge, bool fill, bool ask) {
    void* mapping = nullptr;
    size_t mapped = 0;
    char* block = map_block(bytes, huge, mapping, mapped);
    if (block == nullptr) {
        std::perror("zelkin_fault_probe: mmap");
        std::exit(1);
    }
    const double start = now();
    const double cpu_start = cpu_now();
    if (fill) {
        std::memset(block, 1, bytes);
    } else {
        for (size_t offset = 0; offset < bytes; offset += SMALL_PAGE) {
#ifdef MADV_POPULATE_WRITE
            if (ask && offset % ASK_STEP == 0)
                madvise(block + offset, std::min(ASK_STEP, bytes - offset), MADV_POPULATE_WRITE);
#else
            (void)ask;
#endif
            block[offset] = 1;
        }
    }
    Round round;
    round.cpu_seconds = cpu_now() - cpu_start;
    round.seconds = now() - start;
    round.huge_kib = anon_huge_kib();
    munmap(mapping, mapped);
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const unsigned pause = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    if (mib < 2 || rounds < 1 || argc > 4) {
        std::fputs("usage: zelkin_fault_probe [MIB [ROUNDS [PAUSE_SECONDS]]]\n", stderr);
        return 2;
    }
    const size_t bytes = mib * 1024 * 1024;
    // In the order they run: touch and fill with 4 KiB pages, then with 2 MiB,
    // then 4 KiB pages asked for before they are touched.
    constexpr int PASSES = 5;
    const struct {
        const char* name;
        bool huge;
        bool fill;
        bool ask;
    } passes[PASSES] = {{"touch, 4 KiB pages", false, false, false},
                        {"fill,  4 KiB pages", false, true, false},
                        {"touch, 2 MiB pages", true, false, false},
                        {"fill,  2 MiB pages", true, true, false},
                        {"asked, 4 KiB pages", false, false, true}};
    std::vector<double> wall[PASSES], cpu[PASSES];
    long long huge_kib_min = -1;
    std::map<std::string, long long> huge_changes;
    for (int i = 0; i < rounds; ++i) {
        for (int p = 0; p < PASSES; ++p) {
            // A pause lets the kernel, or the host of a virtual machine, take
            // back what the last pass freed, as between two runs of a program.
            if (pause > 0)
                sleep(pause);
            const auto before = thp_counters();
            const Round round = time_block(bytes, passes[p].huge, passes[p].fill, passes[p].ask);
            if (passes[p].huge) {
                for (const auto& [name, value] : thp_counters())
                    if (before.count(name))
                        huge_changes[name] += value - before.at(name);
                huge_kib_min = huge_kib_min < 0 ? round.huge_kib
                                                : std::min(huge_kib_min, round.huge_kib);
            }
            wall[p].push_back(round.seconds);
            cpu[p].push_back(round.cpu_seconds);
        }
    }

    const double small_pages = static_cast<double>(bytes / SMALL_PAGE);
    std::printf("%zu MiB of fresh memory, %d rounds%s, medians:\n", mib, rounds,
                pause > 0 ? ", a pause before each pass" : "");
    std::printf("%-20s %10s %10s %14s\n", "", "wall ms", "CPU ms", "wall/4 KiB");
    for (int p = 0; p < PASSES; ++p)
        std::printf("%-20s %10.1f %10.1f %11.2f us\n", passes[p].name, median(wall[p]) * 1e3,
                    median(cpu[p]) * 1e3, median(wall[p]) / small_pages * 1e6);
    std::printf("2 MiB / 4 KiB pages: touch %.2f (CPU %.2f), fill %.2f (CPU %.2f)\n",
                median(wall[2]) / median(wall[0]), median(cpu[2]) / median(cpu[0]),
                median(wall[3]) / median(wall[1]), median(cpu[3]) / median(cpu[1]));
    std::printf("asked / touched 4 KiB pages: %.2f (CPU %.2f)\n",
                median(wall[4]) / median(wall[0]), median(cpu[4]) / median(cpu[0]));
    std::printf("huge pages given: at least %lld of %zu KiB in every 2 MiB pass\n", huge_kib_min,
                bytes / 1024);
    std::printf("vmstat over the 2 MiB passes:");
    for (const auto& [name, change] : huge_changes)
        std::printf(" %s=%lld", name.c_str(), change);
    std::printf("\n");
    return 0;
}

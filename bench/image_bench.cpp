// The image reader's speed on a large Intel HEX file, and its memory: peak
// resident size must not grow with the file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "image/image_file.h"

namespace {

// About `mib` MiB of 32-byte data records.
std::string hex_file(int mib) {
    // The size goes into the name, so the 1 MiB and 16 MiB files stay apart in the temporary
    // directory.
    std::string path =
        (std::filesystem::temp_directory_path() / ("tolmeko_bench_" + std::to_string(mib) + ".hex"))
            .string();
    FILE *f = fopen(path.c_str(), "wb");
    long written = 0;
    // The count is of characters in the file, not data bytes. A record is 9 + 64 + 2 + 1 = 76
    // characters, so 1 MiB takes 13798 records and the file overshoots by less than one record.
    for (uint32_t n = 0; written < mib * 1048576L; ++n) {
        // Addresses wrap at 64 KiB (record 2048 is at 0 again), so a file of any size stays below
        // the 0x10000 limit given to the reader and needs no extended address records.
        uint32_t addr = n * 32 & 0xFFFF;
        written += fprintf(f, ":20%04X00", addr);
        unsigned sum = 0x20 + (addr >> 8) + (addr & 0xFF);
        for (unsigned i = 0; i < 32; ++i) {
            const unsigned byte = (n * 7 + i) & 0xFF;
            written += fprintf(f, "%02X", byte);
            sum += byte;
        }
        // The outer mask turns 0x100 into 00 when the low byte of the sum is already zero.
        written += fprintf(f, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    fclose(f);
    return path;
}

long peak_rss_kib() {
    rusage usage{};
    // On Linux ru_maxrss is in KiB and is a high-water mark: it never falls when memory is freed.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void read_hex(benchmark::State &state) {
    const std::string path = hex_file(static_cast<int>(state.range(0)));
    // Taken after the file is written, so that writing it does not count as growth.
    const long before = peak_rss_kib();
    for (auto _ : state) {
        image_reader image(path, {0x10000, false});
        if (!image.open().empty()) state.SkipWithError("image cannot be opened");
        int sum = 0;
        image_item item = image.next();
        // The loop stops at the first item that is not a pair, and that item tells a normal end
        // from a refusal.
        for (; item.event == image_event::pair; item = image.next()) sum += item.value;
        if (item.event != image_event::end) state.SkipWithError("image refused");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
    state.counters["rss_growth_kib"] = static_cast<double>(peak_rss_kib() - before);
    std::filesystem::remove(path);
}

// The whole-image check a run makes before its first command.
void check_hex(benchmark::State &state) {
    const std::string path = hex_file(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!check_image(path, {0x10000, false}).empty()) state.SkipWithError("image refused");
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(read_hex)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(check_hex)->Arg(16)->Unit(benchmark::kMillisecond);

// The image reader's speed on a large Intel HEX file, and its memory: peak
// resident size must not grow with the file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>

#include "image/image_file.h"
#include "quiet_stdout.h"

namespace {

// About `mib` MiB of 32-byte data records.
std::string hex_file(int mib) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tolmeko_bench_" + std::to_string(mib) + ".hex"))
            .string();
    FILE *f = fopen(path.c_str(), "wb");
    long written = 0;
    for (uint32_t n = 0; written < mib * 1048576L; ++n) {
        uint32_t addr = n * 32 & 0xFFFF;
        written += fprintf(f, ":20%04X00", addr);
        for (int i = 0; i < 32; ++i) written += fprintf(f, "%02X", (n * 7 + i) & 0xFF);
        written += fprintf(f, "00\n");
    }
    fclose(f);
    return path;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void read_hex(benchmark::State &state) {
    const std::string path = hex_file(static_cast<int>(state.range(0)));
    const long before = peak_rss_kib();
    for (auto _ : state) {
        quiet_stdout quiet;
        image_file image(path);
        uint32_t addr = 0;
        int byte = 0, sum = 0;
        while (image.next_byte(addr, byte)) sum += byte;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
    state.counters["rss_growth_kib"] = static_cast<double>(peak_rss_kib() - before);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(read_hex)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

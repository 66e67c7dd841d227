// Programming and verifying the whole flash of a simulated ATMega16 from an
// Intel HEX file, start-up included, and what each port access costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "chips/detect.h"
#include "isp/enable.h"
#include "isp/run.h"
#include "port/backend_table.h"
#include "isp/flash.h"
#include "port/lines.h"
#include "port/port.h"
#include "quiet_stdout.h"

namespace {

uint64_t accesses = 0;

struct counting_port : port_backend {
    std::unique_ptr<port_backend> inner = open_sim_port(nullptr).backend;
    const char *name() const override { return "counting port"; }
    bool write(port_reg reg, uint8_t value, int &error) override {
        ++accesses;
        return inner->write(reg, value, error);
    }
    bool read(port_reg reg, uint8_t &value, int &error) override {
        ++accesses;
        return inner->read(reg, value, error);
    }
    uint64_t now_ns() override { return inner->now_ns(); }
    void wait_ns(uint64_t ns) override { inner->wait_ns(ns); }
};

// 16 KiB of varied bytes in 16-byte records, as avr-objcopy writes them.
std::string full_flash_hex() {
    std::string path =
        (std::filesystem::temp_directory_path() / "tolmeko_bench_flash.hex").string();
    FILE *f = fopen(path.c_str(), "wb");
    for (uint32_t addr = 0; addr < 16384; addr += 16) {
        unsigned sum = 16 + (addr >> 8) + (addr & 0xFF);
        fprintf(f, ":10%04X00", addr);
        for (uint32_t i = 0; i < 16; ++i) {
            unsigned b = ((addr + i) * 131 + 7) & 0xFF;
            sum += b;
            fprintf(f, "%02X", b);
        }
        fprintf(f, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    fprintf(f, ":00000001FF\r\n");
    fclose(f);
    return path;
}

void program_atmega16(benchmark::State &state) {
    const std::string hex = full_flash_hex();
    uint64_t total = 0;
    double seconds = 0;
    for (auto _ : state) {
        quiet_stdout quiet;
        auto begin = std::chrono::steady_clock::now();
        accesses = 0;
        run_state run;
        run.lpt.backend = std::make_unique<counting_port>();
        cable_present(run.lpt);
        start_seq(run, 2);
        run.part = detect_chip(run);
        program_pm(run, hex.c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        total += accesses;
    }
    state.counters["port_accesses"] = static_cast<double>(total) / state.iterations();
    state.counters["ns_per_access"] = seconds * 1e9 / static_cast<double>(total);
    std::filesystem::remove(hex);
}

} // namespace

BENCHMARK(program_atmega16)->Unit(benchmark::kMillisecond)->MinTime(2.0);

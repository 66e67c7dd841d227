// Whole-chip runs on a simulated ATMega16 at 1 us per port access, start-up
// included: erase, write and page read-back of the whole flash from Intel HEX
// at the default and at an 8 MHz target clock, and 512 bytes of 0xFF into
// the EEPROM. Counters: port accesses and simulated seconds per run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "chips/detect.h"
#include "isp/eeprom.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/session.h"
#include "port/cable.h"
#include "port/lines.h"
#include "port/port.h"
#include "quiet_stdout.h"
#include "sim/board.h"
#include "sim/model.h"

namespace {

// The simulated board behind the seam, counting accesses.
struct counting_port : port_backend {
    sim::board board;
    uint64_t accesses = 0;

    explicit counting_port(sim::chip c) : board(std::move(c)) {}
    const char *name() const override { return "counting port"; }
    bool write(port_reg reg, uint8_t value, int &) override {
        ++accesses;
        board.write(static_cast<uint16_t>(sim::data_port + reg), value);
        return true;
    }
    bool read(port_reg reg, uint8_t &value, int &) override {
        ++accesses;
        value = board.read(static_cast<uint16_t>(sim::data_port + reg));
        return true;
    }
    uint64_t now_ns() override { return board.now_ns(); }
    void wait_ns(uint64_t ns) override { board.wait_ns(ns); }
};

// 16 KiB of varied bytes in 16-byte records, as avr-objcopy writes them.
std::string hex_file(const char *name, uint32_t size, bool erased) {
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    FILE *f = fopen(path.c_str(), "wb");
    for (uint32_t addr = 0; addr < size; addr += 16) {
        unsigned sum = 16 + (addr >> 8) + (addr & 0xFF);
        fprintf(f, ":10%04X00", addr);
        for (uint32_t i = 0; i < 16; ++i) {
            unsigned b = erased ? 0xFF : ((addr + i) * 131 + 7) & 0xFF;
            sum += b;
            fprintf(f, "%02X", b);
        }
        fprintf(f, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    fprintf(f, ":00000001FF\r\n");
    fclose(f);
    return path;
}

// One run from the cable test on, as the command line `E W FILE` or `w FILE`
// would make it, on a fresh chip clocked at target_hz.
void whole_run(benchmark::State &state, const std::string &hex, uint32_t target_hz, bool eeprom) {
    uint64_t accesses = 0, simulated_ns = 0;
    double seconds = 0;
    for (auto _ : state) {
        sim::chip chip = sim::fresh_chip(*sim::find_model("ATMEGA16"));
        chip.fault.clock_hz = target_hz;
        auto owned = std::make_unique<counting_port>(std::move(chip));
        counting_port &port = *owned;
        quiet_stdout quiet;
        auto begin = std::chrono::steady_clock::now();
        run_state run;
        run.lpt.driver = cable_lines(std::move(owned));
        run.set_target_hz(target_hz);
        start_lines(run.lpt);
        start_seq(run, 2);
        uint8_t sig[3];
        run.part = detect_chip(run, sig);
        kept_image image;
        keep_image(hex, {eeprom ? run.chip().eeprom_size : run.chip().flash_size, eeprom}, image);
        if (eeprom) {
            program_dm(run, image);
        } else {
            chip_erase(run);
            program_pm(run, image);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        accesses += port.accesses;
        simulated_ns += port.now_ns();
        if (run.write_failed) state.SkipWithError("a write did not verify");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["port_accesses"] = static_cast<double>(accesses) / runs;
    state.counters["simulated_s"] = static_cast<double>(simulated_ns) / 1e9 / runs;
    state.counters["ns_per_access"] = seconds * 1e9 / static_cast<double>(accesses);
}

void program_atmega16(benchmark::State &state) {
    const std::string hex = hex_file("tolmeko_bench_flash.hex", 16384, false);
    whole_run(state, hex, static_cast<uint32_t>(state.range(0)), false);
    std::filesystem::remove(hex);
}

void eeprom_0xff_atmega16(benchmark::State &state) {
    const std::string hex = hex_file("tolmeko_bench_eeprom.hex", 512, true);
    whole_run(state, hex, default_target_hz, true);
    std::filesystem::remove(hex);
}

} // namespace

BENCHMARK(program_atmega16)
    ->Arg(default_target_hz)
    ->Arg(8000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(eeprom_0xff_atmega16)->Unit(benchmark::kMillisecond);

// Whole-chip runs on simulated parts, start-up included, each clock read
// costing the program 50 ns as on a PC: erase, write and page read-back of a
// random whole-flash image, and the read-out of a whole flash, at the port
// speeds and target clocks below; and 512 bytes of 0xFF into an ATMega16's
// EEPROM. Counters: simulated seconds per run against the least the
// datasheets allow, port writes, MISO reads (status reads) and clock reads.
#include <benchmark/benchmark.h>

#include <algorithm>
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
    uint64_t writes = 0, reads = 0;

    explicit counting_port(sim::chip c) : board(std::move(c)) {}
    const char *name() const override { return "counting port"; }
    bool write(port_reg reg, uint8_t value, int &) override {
        ++writes;
        board.write(static_cast<uint16_t>(sim::data_port + reg), value);
        return true;
    }
    bool read(port_reg reg, uint8_t &value, int &) override {
        ++reads;
        value = board.read(static_cast<uint16_t>(sim::data_port + reg));
        return true;
    }
    uint64_t now_ns() override { return board.read_clock(); }
    void wait_ns(uint64_t ns) override { board.wait_ns(ns); }
};

// `size` bytes in 16-byte records as avr-objcopy writes them, with an
// extended address record before each 64 KiB: random bytes (a fixed seed), or
// all 0xFF.
std::string hex_file(const char *name, uint32_t size, bool erased) {
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    FILE *f = fopen(path.c_str(), "wb");
    uint32_t seed = 12345;
    for (uint32_t addr = 0; addr < size; addr += 16) {
        if (addr && (addr & 0xFFFF) == 0) {
            const unsigned upper = addr >> 16;
            fprintf(f, ":02000004%04X%02X\r\n", upper,
                    (0x100 - ((6 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
        }
        unsigned sum = 16 + (addr >> 8 & 0xFF) + (addr & 0xFF);
        fprintf(f, ":10%04X00", addr & 0xFFFF);
        for (uint32_t i = 0; i < 16; ++i) {
            seed = seed * 1103515245 + 12345;
            unsigned b = erased ? 0xFF : seed >> 16 & 0xFF;
            sum += b;
            fprintf(f, "%02X", b);
        }
        fprintf(f, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    fprintf(f, ":00000001FF\r\n");
    fclose(f);
    return path;
}

enum class job : uint8_t { erase_write, read_out, eeprom };

struct wire_case {
    const char *chip;
    uint32_t access_ns, target_hz;
    job what;
};

// The least time the datasheets allow a whole-flash erase, write and
// read-back (or read-out): 32 bits an instruction; each SCK phase at least two
// target cycles (three from 12 MHz on) and at least one port write; a MISO
// read only in the bits whose answer is used; the start-up and the write
// times. Nothing else: no echo, no clock read, no MOSI write of its own.
double limit_s(const wire_case &c) {
    const sim::model &m = *sim::find_model(c.chip);
    const uint64_t phase = std::max<uint64_t>(sck_phase_ns(c.target_hz), c.access_ns);
    const uint64_t plain_bit = 2 * phase;
    const uint64_t read_bit =
        phase + std::max<uint64_t>(sck_phase_ns(c.target_hz), 2 * uint64_t{c.access_ns});
    const uint64_t words = m.flash_bytes / 2, pages = words / m.page_words;
    // Programming Enable's echo, the signature, and one read of each byte.
    const uint64_t answered = 1 + 3 + 2 * words;
    // Load Extended Address once for each 64 K words above the first.
    const uint64_t extended = m.ext_addr ? words / 65536 - 1 : 0;
    uint64_t instructions = answered + extended;
    uint64_t waits_us = sim::default_startup_us;
    if (c.what == job::erase_write) {
        instructions += 1 + 2 * words + pages; // erase, page loads, page writes
        waits_us += m.erase_us + pages * m.flash_us;
    }
    const uint64_t ns =
        instructions * 32 * plain_bit + answered * 8 * (read_bit - plain_bit) + waits_us * 1000;
    return static_cast<double>(ns) / 1e9;
}

// One run from the cable test on, as the command line `E W FILE`, `R FILE` or
// `w FILE` would make it, on a fresh chip.
void whole_run(benchmark::State &state, const wire_case &c, const std::string &file) {
    uint64_t writes = 0, reads = 0, clock_reads = 0, simulated_ns = 0;
    double seconds = 0;
    for (auto _ : state) {
        sim::chip chip = sim::fresh_chip(*sim::find_model(c.chip));
        chip.fault.clock_hz = c.target_hz;
        chip.fault.access_ns = c.access_ns;
        auto owned = std::make_unique<counting_port>(std::move(chip));
        counting_port &port = *owned;
        quiet_stdout quiet;
        auto begin = std::chrono::steady_clock::now();
        run_state run;
        run.lpt.driver = cable_lines(std::move(owned));
        run.set_target_hz(c.target_hz);
        start_lines(run.lpt);
        start_seq(run, 2);
        uint8_t sig[3];
        run.part = detect_chip(run, sig);
        const bool eeprom = c.what == job::eeprom;
        kept_image image;
        if (c.what != job::read_out)
            keep_image(file, {eeprom ? run.chip().eeprom_size : run.chip().flash_size, eeprom},
                       image);
        if (eeprom) {
            program_dm(run, image);
        } else if (c.what == job::read_out) {
            dump_pm(run, file.c_str());
        } else {
            chip_erase(run);
            program_pm(run, image);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        writes += port.writes;
        reads += port.reads;
        clock_reads += port.board.clock_reads();
        simulated_ns += port.board.now_ns();
        if (run.write_failed) state.SkipWithError("a write did not verify");
    }
    const double runs = static_cast<double>(state.iterations());
    const double simulated = static_cast<double>(simulated_ns) / 1e9 / runs;
    state.counters["simulated_s"] = simulated;
    if (c.what != job::eeprom) {
        state.counters["limit_s"] = limit_s(c);
        state.counters["of_limit"] = simulated / limit_s(c);
    }
    state.counters["port_writes"] = static_cast<double>(writes) / runs;
    state.counters["miso_reads"] = static_cast<double>(reads) / runs;
    state.counters["clock_reads"] = static_cast<double>(clock_reads) / runs;
    state.counters["ns_per_access"] = seconds * 1e9 / static_cast<double>(writes + reads);
}

void whole_chip(benchmark::State &state, wire_case c) {
    const uint32_t size = sim::find_model(c.chip)->flash_bytes;
    const std::string file =
        c.what == job::read_out
            ? (std::filesystem::temp_directory_path() / "tolmeko_bench_flash.a90").string()
            : hex_file("tolmeko_bench_flash.hex", size, false);
    whole_run(state, c, file);
    std::filesystem::remove(file);
}

void eeprom_0xff_atmega16(benchmark::State &state) {
    const std::string hex = hex_file("tolmeko_bench_eeprom.hex", 512, true);
    whole_run(state, {"ATMEGA16", 1000, default_target_hz, job::eeprom}, hex);
    std::filesystem::remove(hex);
}

} // namespace

// The cases that set the targets: each port access 1 us unless named.
const struct {
    const char *name;
    wire_case run;
} wire_cases[] = {
    {"atmega16_1mhz", {"ATMEGA16", 1000, 1000000, job::erase_write}},
    {"atmega328p_1mhz", {"ATMEGA328P", 1000, 1000000, job::erase_write}},
    {"atmega1284p_1mhz", {"ATMEGA1284P", 1000, 1000000, job::erase_write}},
    {"atmega2560_1mhz", {"ATMEGA2560", 1000, 1000000, job::erase_write}},
    {"atmega16_8mhz", {"ATMEGA16", 1000, 8000000, job::erase_write}},
    {"atmega16_4us_port_1mhz", {"ATMEGA16", 4000, 1000000, job::erase_write}},
    {"atmega16_200ns_port_8mhz", {"ATMEGA16", 200, 8000000, job::erase_write}},
    {"atmega328p_read_out_1mhz", {"ATMEGA328P", 1000, 1000000, job::read_out}},
};

const bool registered = [] {
    for (const auto &w : wire_cases)
        benchmark::RegisterBenchmark(w.name, [c = w.run](benchmark::State &s) { whole_chip(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

BENCHMARK(eeprom_0xff_atmega16)->Unit(benchmark::kMillisecond);

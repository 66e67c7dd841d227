// Cost of the program's own side of a port access: one access through the
// seam into the simulator, a whole serial instruction into it, and the same
// exchange into a port that does nothing but keep time, which leaves only the
// program's cost.
#include <benchmark/benchmark.h>

#include "port/backend_table.h"
#include "port/cable.h"
#include "port/lines.h"
#include "port/port.h"

namespace {
// Each access takes 1 us on its clock, as a real port's would.
struct clock_only_port : port_backend {
    uint64_t clock = 0, accesses = 0;
    const char *name() const override { return "clock only"; }
    bool write(port_reg, uint8_t, int &) override {
        clock += 1000;
        ++accesses;
        return true;
    }
    bool read(port_reg, uint8_t &value, int &) override {
        clock += 1000;
        ++accesses;
        value = 0x80;
        return true;
    }
    uint64_t now_ns() override { return clock; }
    void wait_ns(uint64_t ns) override { clock += ns; }
};
} // namespace

static void port_write(benchmark::State &state) {
    auto p = open_sim_port(nullptr).backend;
    uint8_t v = 0;
    for (auto _ : state) outportb(*p, data_reg, v ^= 0x41);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(port_write);

static void port_read(benchmark::State &state) {
    auto p = open_sim_port(nullptr).backend;
    for (auto _ : state) benchmark::DoNotOptimize(inportb(*p, status_reg));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(port_read);

// One instruction of 64 writes and 32 reads, and the waits that make up the
// SCK phases of the default 1 MHz target.
static void spi_exchange(benchmark::State &state) {
    port p(cable_lines(open_sim_port(nullptr).backend));
    uint32_t b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b = spi_frame(p, b + 1, 0xFFFFFFFF));
    state.SetItemsProcessed(state.iterations() * 96);
}
BENCHMARK(spi_exchange);

// Items are port accesses: the program's cost per access.
static void spi_exchange_program_only(benchmark::State &state) {
    auto owned = std::make_unique<clock_only_port>();
    clock_only_port &counted = *owned;
    port p(cable_lines(std::move(owned)));
    uint32_t b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b = spi_frame(p, b + 1, 0xFFFFFFFF));
    state.SetItemsProcessed(static_cast<int64_t>(counted.accesses));
}
BENCHMARK(spi_exchange_program_only);

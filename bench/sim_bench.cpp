// Cost of one port access through the seam into the simulator, and of a whole
// 32-bit frame the way a programmer clocks it.
#include <benchmark/benchmark.h>

#include "port/backend_table.h"
#include "sim/board.h"

static void sim_port_write(benchmark::State &state) {
    auto port = open_sim_port(nullptr).backend;
    int error = 0;
    uint8_t v = 0;
    for (auto _ : state) port->write(data_reg, v ^= 0x41, error); // SCK and MOSI toggle
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sim_port_write);

static void sim_port_read(benchmark::State &state) {
    auto port = open_sim_port(nullptr).backend;
    int error = 0;
    uint8_t v = 0;
    for (auto _ : state) {
        port->read(status_reg, v, error);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sim_port_read);

// Reset pulse, Programming Enable, then signature reads: 3 accesses a bit.
static void sim_frame(benchmark::State &state) {
    auto port = open_sim_port(nullptr).backend;
    int error = 0;
    uint8_t data = 0, status = 0;
    auto put = [&](uint8_t bit, bool on) {
        data = static_cast<uint8_t>(on ? data | bit : data & ~bit);
        port->write(data_reg, data, error);
    };
    auto send = [&](uint32_t frame) {
        for (int i = 31; i >= 0; --i) {
            put(sim::mosi_bit, (frame >> i) & 1);
            put(sim::sck_bit, true);
            port->read(status_reg, status, error);
            put(sim::sck_bit, false);
        }
    };
    port->write(control_reg, sim::buffer_on_control, error);
    put(sim::reset_bit, true);
    put(sim::reset_bit, false);
    send(0xAC530000);
    for (auto _ : state) send(0x30000100);
    state.SetItemsProcessed(state.iterations() * 32 * 4);
}
BENCHMARK(sim_frame);

// Cost of the program's own side of a port access: one access through the
// seam into the simulator, and one whole serial byte exchange.
#include <benchmark/benchmark.h>

#include "port/lines.h"
#include "port/backend_table.h"
#include "port/port.h"

static void port_write(benchmark::State &state) {
    port p(open_sim_port(nullptr).backend);
    uint8_t v = 0;
    for (auto _ : state) outportb(p, data_reg, v ^= 0x41);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(port_write);

static void port_read(benchmark::State &state) {
    port p(open_sim_port(nullptr).backend);
    for (auto _ : state) benchmark::DoNotOptimize(inportb(p, status_reg));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(port_read);

// 24 writes and 8 reads per byte.
static void spi_exchange(benchmark::State &state) {
    port p(open_sim_port(nullptr).backend);
    int b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b = spi_byte(p, b + 1));
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(spi_exchange);

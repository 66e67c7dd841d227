// Cost of the program's own side of a port access: one access through the
// seam into the simulator, and one whole serial byte exchange.
#include <benchmark/benchmark.h>

#include "port/lines.h"
#include "port/port.h"

static void install_sim() {
    set_port_backend(make_sim_port(nullptr));
    lpt_data = 0;
}

static void port_write(benchmark::State &state) {
    install_sim();
    uint8_t v = 0;
    for (auto _ : state) outportb(0x378, v ^= 0x41);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(port_write);

static void port_read(benchmark::State &state) {
    install_sim();
    for (auto _ : state) benchmark::DoNotOptimize(inportb(0x379));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(port_read);

// 24 writes and 8 reads per byte.
static void spi_exchange(benchmark::State &state) {
    install_sim();
    int b = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b = spi_byte(b + 1));
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(spi_exchange);

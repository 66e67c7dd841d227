// A port that records every access, for tests where the sequence of line
// changes is itself the behaviour, on a clock of its own: each access takes
// access_ns, each read of the clock clock_read_ns, and a wait lets its time
// pass without one. Status reads come from
// a function of what the port has seen.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "isp/session.h"
#include "port/port.h"

struct port_access {
    char kind; // 'W' or 'R'
    uint16_t port;
    uint8_t value;
    bool operator==(const port_access &o) const = default;
};

struct recording_port;

// Status reads of a chip in programming mode: during each 32-bit instruction
// it echoes byte 1 during byte 2 and byte 2 during byte 3, then sends
// `answer`. A bit begins at a rising SCK edge; reads with SCK low see MISO low.
std::function<uint8_t(const recording_port &)> echoing_status(uint8_t answer);

struct recording_port : port_backend {
    std::vector<port_access> log;
    std::vector<uint64_t> at_ns; // when each access of the log began
    uint64_t access_ns = 1000;
    uint64_t clock_read_ns = 0; // what each read of the clock costs
    uint64_t clock_ns = 0;
    uint8_t data = 0;
    uint8_t data_before = 0; // the data register before the log's first write
    uint32_t rising = 0;     // rising SCK edges written so far
    uint64_t mosi_in = 0;    // MOSI at each of them, the latest in bit 0
    std::function<uint8_t(const recording_port &)> status = echoing_status(0x00);
    uint8_t ecr_value = 0; // what a read of the ECP control register answers

    const char *name() const override { return "recording port"; }
    // Logged at the ByteBlaster's usual addresses.
    bool write(port_reg reg, uint8_t value, int &) override;
    bool read(port_reg reg, uint8_t &value, int &) override;
    uint64_t now_ns() override { return clock_ns += clock_read_ns; }
    void wait_ns(uint64_t ns) override { clock_ns += ns; }
};

// A run on a fresh recording port, on the part named (none when nullptr).
struct recording_run {
    run_state run;
    recording_port &port;
    explicit recording_run(const char *chip = nullptr);
    ::port &lpt() { return run.lpt; }
};

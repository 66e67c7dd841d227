// A port that records every access, for tests where the sequence of line
// changes is itself the behaviour. Status reads come from a function of the
// data register's last value.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "isp/run.h"
#include "port/port.h"

struct port_access {
    char kind; // 'W' or 'R'
    uint16_t port;
    uint8_t value;
    bool operator==(const port_access &o) const = default;
};

// Status reads of a chip in programming mode: during each 32-bit instruction
// it echoes byte 1 during byte 2 and byte 2 during byte 3, then sends
// `answer`. A bit is a read with SCK high; other reads see MISO low.
std::function<uint8_t(uint8_t data)> echoing_status(uint8_t answer);

struct recording_port : port_backend {
    std::vector<port_access> log;
    uint8_t data = 0;
    std::function<uint8_t(uint8_t data)> status = echoing_status(0x00);

    const char *name() const override { return "recording port"; }
    // Logged at the ByteBlaster's usual addresses.
    bool write(port_reg reg, uint8_t value, int &) override {
        log.push_back({'W', static_cast<uint16_t>(base + reg), value});
        if (reg == data_reg) data = value;
        return true;
    }
    bool read(port_reg reg, uint8_t &value, int &) override {
        value = status(data);
        log.push_back({'R', static_cast<uint16_t>(base + reg), value});
        return true;
    }
};

// A run on a fresh recording port, on the part named (none when nullptr).
struct recording_run {
    run_state run;
    recording_port &port;
    explicit recording_run(const char *chip = nullptr);
    ::port &lpt() { return run.lpt; }
};

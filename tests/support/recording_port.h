// A port that records every access, for tests where the sequence of line
// changes is itself the behaviour. Status reads come from a function of the
// data register's last value.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    bool write(uint16_t port, uint8_t value, int &) override {
        log.push_back({'W', port, value});
        if (port == 0x378) data = value;
        return true;
    }
    bool read(uint16_t port, uint8_t &value, int &) override {
        value = status(data);
        log.push_back({'R', port, value});
        return true;
    }
};

// Installs a fresh recording port as the backend and returns it.
recording_port &install_recording_port();

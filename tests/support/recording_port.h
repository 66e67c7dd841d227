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

struct recording_port : port_backend {
    std::vector<port_access> log;
    uint8_t data = 0;
    std::function<uint8_t(uint8_t data)> status = [](uint8_t) { return uint8_t{0x80}; };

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

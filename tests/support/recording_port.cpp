// The recording port and the chip stand-in its status reads answer from.
#include "support/recording_port.h"

#include <stdexcept>
#include <string>

#include "port/cable.h"

namespace {
// The ByteBlaster's lines in the registers.
constexpr uint8_t sck_bit = 0x01, mosi_bit = 0x40, miso_busy = 0x80;
} // namespace

std::function<uint8_t(const recording_port &)> echoing_status(uint8_t answer) {
    return [answer](const recording_port &p) -> uint8_t {
        // Output is the register's level, so a low MISO sets the bit and a high one clears it.
        const uint8_t miso_low = miso_busy; // the port inverts MISO
        if (!(p.data & sck_bit) || !p.rising) return miso_low;
        // After the 17th edge bit is 16, so byte is 2 and shift 7: the top bit of the third byte.
        const uint32_t bit = p.rising - 1, byte = bit / 8 % 4, shift = 7 - bit % 8;
        // The current byte's bits so far are shifted out. At bit 16 that is one bit, leaving bits
        // 8 to 15, the second byte.
        const uint64_t before = p.mosi_in >> (bit % 8 + 1); // the byte before this one
        const uint32_t out = byte == 3 ? answer : byte == 0 ? 0u : before & 0xFF;
        return ((out >> shift) & 1) ? 0x00 : miso_low;
    };
}

bool recording_port::write(port_reg reg, uint8_t value, int &) {
    log.push_back({'W', address(reg), value});
    // Stamped before the clock moves, so at_ns holds the start of the access.
    at_ns.push_back(clock_ns);
    clock_ns += access_ns;
    if (reg != data_reg) return true;
    if (!(data & sck_bit) && (value & sck_bit)) {
        ++rising;
        // MOSI is taken from the old register value, so data may be updated only after this.
        mosi_in = mosi_in << 1 | ((data & mosi_bit) ? 1u : 0u);
    }
    data = value;
    return true;
}

bool recording_port::read(port_reg reg, uint8_t &value, int &) {
    value = reg == ecr_reg ? ecr_value : status(*this);
    log.push_back({'R', address(reg), value});
    at_ns.push_back(clock_ns);
    clock_ns += access_ns;
    return true;
}

namespace {
recording_port &installed(run_state &run) {
    auto p = std::make_unique<recording_port>();
    // Taken before the move empties p; the object keeps its address.
    recording_port &ref = *p;
    run.lpt.driver = cable_lines(std::move(p));
    return ref;
}
} // namespace

// run is declared before port, so it exists when installed() fills it.
recording_run::recording_run(const char *chip) : port(installed(run)) {
    if (chip) {
        run.part = find_chip(chip);
        if (!run.part) throw std::invalid_argument(std::string("no part named ") + chip);
    }
}

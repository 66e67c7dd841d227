// Drives the simulated board's lines as a programmer would, for the simulator's
// own tests: MOSI set with SCK low, SCK high, MISO sampled, SCK low. At 1 us
// per access each SCK phase lasts 2 us, the least a 1 MHz target takes. The
// board's cable is the ByteBlaster.
#pragma once
#include "sim/board.h"

#include <array>
#include <cstdint>

struct wire {
    sim::board &b;
    uint8_t data = 0;

    // The ByteBlaster's buffer on, which lets the lines reach the chip.
    explicit wire(sim::board &board) : b(board) {
        b.write(sim::control_port, sim::buffer_on_control);
    }

    void set(uint8_t bit, bool on) {
        data = static_cast<uint8_t>(on ? data | bit : data & ~bit);
        b.write(sim::data_port, data);
    }
    void reset_lines() {
        set(sim::sck_bit, false);
        set(sim::reset_bit, true);
        set(sim::reset_bit, false);
    }
    // The pulse, then the datasheets' 20 ms before Programming Enable.
    void reset_pulse() {
        reset_lines();
        b.wait_ns(20000000);
    }
    // One SCK pulse, low and high for two accesses each.
    void pulse() {
        b.read(sim::status_port);
        set(sim::sck_bit, true);
        b.read(sim::status_port);
        set(sim::sck_bit, false);
    }
    bool miso() { return !(b.read(sim::status_port) & sim::miso_status_bit); }
    uint8_t byte(uint8_t out) {
        uint8_t in = 0;
        for (int i = 7; i >= 0; --i) {
            set(sim::mosi_bit, (out >> i) & 1);
            set(sim::sck_bit, true);
            in = static_cast<uint8_t>(in << 1 | miso());
            set(sim::sck_bit, false);
        }
        return in;
    }
    std::array<uint8_t, 4> frame(uint8_t a, uint8_t b1, uint8_t c, uint8_t d) {
        return {byte(a), byte(b1), byte(c), byte(d)};
    }
    uint8_t ask(uint8_t a, uint8_t b1, uint8_t c) { return frame(a, b1, c, 0)[3]; }
    bool enable() { return frame(0xAC, 0x53, 0, 0)[2] == 0x53; }
    // Reset pulse and Programming Enable; true when the chip is in step: it
    // echoed the 0x53 or, a part that answers nothing to the enable, reads 1E
    // as signature byte 0.
    bool start() {
        reset_pulse();
        return enable() || ask(0x30, 0x00, 0x00) == 0x1E;
    }
    // Until `us` after the simulated time t0_ns.
    void wait_until(uint64_t t0_ns, uint64_t us) {
        while (b.now_ns() < t0_ns + us * 1000) b.read(sim::status_port);
    }
    void wait_us(uint64_t us) {
        uint64_t end = b.now_ns() + us * 1000;
        while (b.now_ns() < end) b.read(sim::status_port);
    }
};

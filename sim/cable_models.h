// The simulated cables: how each joins the PC port's pins to the chip, its
// buffer, supply lines and loopbacks, written from the cables' wiring apart
// from the programmer's own table.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

// A DB-25 pin, and whether the cable inverts the line on it.
struct cable_wire {
    uint8_t pin = 0; // 0: none
    bool inverted = false;
};

// What drives an input pin of a loopback.
enum class loop_type : uint8_t {
    buffered, // the out pin through the cable's buffer: only while it is on and powered
    wire,     // the out pin through a wire: whenever the cable is plugged in
    ground,   // tied to ground
    high,     // tied high
};

struct cable_loop {
    uint8_t out = 0, in = 0;
    loop_type type = loop_type::buffered;
};

struct cable_model {
    std::string_view name;
    cable_wire reset = {}, sck = {}, mosi = {}, miso = {};
    // The buffer passes the lines while all of these are low.
    uint8_t buffers[2] = {};
    // The buffer, and where the cable powers it the target, need all of these high.
    uint8_t vcc[5] = {};
    // Outputs to the cable's LEDs.
    uint8_t leds[4] = {};
    cable_loop loops[3] = {};
};

std::span<const cable_model> cable_models();
// byteblaster: the cable of a chip file that names none.
const cable_model &default_cable_model();
const cable_model *find_cable_model(std::string_view name);

// The registers of a simulated port at the usual address, and the
// ByteBlaster's bits in them, for the tests and benchmarks that drive a board
// one register access at a time.
constexpr uint16_t data_port = 0x378, status_port = 0x379, control_port = 0x37A;
constexpr uint8_t sck_bit = 0x01, reset_bit = 0x02, mosi_bit = 0x40, loop_out_bit = 0x80;
constexpr uint8_t miso_status_bit = 0x80, loop_in_bit = 0x20;
// Control bit 1 (AUTOFD, inverted by the port) low at the pin: the buffer on.
constexpr uint8_t buffer_on_control = 0x02;

} // namespace sim

// A programming cable on a PC parallel port: which port pin carries each
// line, the cable's own test, and the driver that sets and reads those pins
// through the port's registers. The rows are in port/cables.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "port/lines.h"

// A DB-25 pin of the PC port, and whether the cable inverts the line on it.
struct cable_pin {
    uint8_t pin = 0; // 0: not wired
    bool inverted = false;
};

// What the cable test reads on a status pin.
enum class loop_answer : uint8_t {
    follows, // the level `out` is driven to, high and then low
    low,     // low: the cable ties the pin to ground
    high,    // high
};

struct cable_loop {
    cable_pin out = {}; // not wired when the pin is tied
    cable_pin in = {};
    loop_answer answer = loop_answer::follows;
    // False: a line the cable test itself does not need; when every such
    // line answers while the test fails, the cable is plugged in and its
    // target unpowered.
    bool test = true;
};

struct cable_row {
    const char *name = "";  // as TOLMEKO_CABLE names it, in lower case
    const char *title = ""; // as the texts name it, e.g. "ByteBlaster"
    const char *about = ""; // what it is, for the README and the manual
    cable_pin reset = {}, sck = {}, mosi = {}, miso = {};
    // Driven low while the run lasts to enable the cable's buffer.
    cable_pin buffers[2] = {};
    // Driven high while the run lasts: they power the cable or the target.
    cable_pin vcc[5] = {};
    // Lit (driven high) while the run lasts.
    cable_pin leds[1] = {};
    cable_loop loops[3] = {};
    // The test passes when any one of its loops answers rather than all.
    bool any_loop = false;
    // The usage's pin table when the cable has a connector of its own;
    // otherwise the table lists the DB-25 pins.
    const char *header = nullptr;
};

std::span<const cable_row> cable_rows();
// The row the run uses when TOLMEKO_CABLE is unset: byteblaster.
const cable_row &default_cable();
// By TOLMEKO_CABLE's value, in any case; nullptr when no row has the name.
const cable_row *find_cable(const std::string &name);
// Every row's name, ", " between them, wrapped into lines of at most 79
// columns that start with a space; each line ends in a line feed.
std::string cable_names();

// How the texts name pin and register bit: "9 (D7)", "11 (BUSY)".
std::string pin_text(uint8_t pin);
// The line after "<title> NOT found or POWER OFF (": "loopback 9-12".
std::string loop_text(const cable_row &cable);
// What the usage text prints after the commands: the connector's pins, or
// the DB-25's; ends in a line feed.
std::string pin_table(const cable_row &cable);

// The cable's lines over the registers `backend` reaches.
std::unique_ptr<line_driver> cable_lines(std::unique_ptr<port_backend> backend,
                                         const cable_row &cable = default_cable());

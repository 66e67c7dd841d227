// A programming cable on a PC parallel port: which port pin carries each
// line, and the driver that sets and reads those pins through the port's
// registers.
#pragma once
#include <cstdint>
#include <memory>

#include "port/lines.h"

// A DB-25 pin of the PC port, and whether the cable inverts the line on it.
struct cable_pin {
    uint8_t pin = 0; // 0: not wired
    bool inverted = false;
};

struct cable_row {
    const char *name; // as the texts name it
    cable_pin reset, sck, mosi, miso;
    // Driven low while the run lasts to enable the cable's buffer.
    cable_pin buffer;
    // The loopback the cable test drives and senses.
    cable_pin loop_out, loop_in;
};

constexpr cable_row byteblaster = {.name = "ByteBlaster",
                                   .reset = {3},
                                   .sck = {2},
                                   .mosi = {8},
                                   .miso = {11},
                                   .buffer = {14},
                                   .loop_out = {9},
                                   .loop_in = {12}};

// The cable's lines over the registers `backend` reaches.
std::unique_ptr<line_driver> cable_lines(std::unique_ptr<port_backend> backend,
                                         const cable_row &cable = byteblaster);

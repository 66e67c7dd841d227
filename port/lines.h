// The cable's lines as bits of the parallel port, and the serial byte exchange.
#pragma once
#include <cstdint>

#include "port/port.h"

// Where a cable puts the programming lines on the port. MISO and the loopback
// sense are status-register bits; the rest data-register bits.
struct cable_pins {
    const char *name;
    uint8_t sck, reset, mosi;
    uint8_t loop_out;   // drives the loopback
    uint8_t miso;       // the port inverts this status bit
    uint8_t loop_in;    // senses the loopback
    uint8_t control_on; // control register while the cable test runs
};

constexpr cable_pins byteblaster = {.name = "ByteBlaster",
                                    .sck = 0x01,
                                    .reset = 0x02,
                                    .mosi = 0x40,
                                    .loop_out = 0x80,
                                    .miso = 0x80,
                                    .loop_in = 0x20,
                                    .control_on = 0x02};

void put_lines(port &p);
// Changes SCK once its level has lasted p.sck_phase.
void set_sck(port &p, int on);
void set_reset(port &p, int on);
void set_mosi(port &p, int on);
int get_miso(port &p);
// One byte out on MOSI, most significant bit first; spi_byte returns the byte
// MISO carried meanwhile, spi_send does not read it.
int spi_byte(port &p, int out);
void spi_send(port &p, int out);
// All bits set when the cable's loopback answers, 0 when not.
int cable_present(port &p);

// The seam of lines between the programmer and the hardware: drive RESET, SCK
// and MOSI (and a cable's buffer, supply and LED lines), read MISO, read the
// clock, wait. Everything above it (the byte exchange, the chip procedures,
// the command loop) is platform-free and cable-free; below it a cable on a PC
// port's registers (port/cable_lines.cpp) or lines of their own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "port/line_driver.h"
#include "port/port.h"

struct cable_row;

// The target clock SCK is timed for unless TOLMEKO_TARGET_HZ names another:
// the factory setting of most parts.
constexpr uint32_t default_target_hz = 1000000;
// Each SCK high and low phase lasts at least 2 target clock cycles, 3 from
// 12 MHz on; in nanoseconds, rounded up.
constexpr uint64_t sck_phase_ns(uint32_t target_hz) {
    const uint64_t cycles = target_hz >= 12000000 ? 3 : 2;
    return (cycles * 1000000000 + target_hz - 1) / target_hz;
}

// The quickest an access of one kind was seen to take on the driver's clock,
// measured on the first few and then now and then.
struct access_timing {
    uint64_t quickest = 0;
    uint32_t measured = 0, until_next = 0;
};

// The lines of a run: the driver, the levels last driven, and the timing of
// SCK.
struct port {
    std::unique_ptr<line_driver> driver;
    line_set levels = 0;
    uint64_t sck_phase = sck_phase_ns(default_target_hz);
    // At least this long has passed since SCK last changed: the waits since,
    // and the accesses since at their quickest measured duration.
    uint64_t sck_since = uint64_t{1} << 62;
    access_timing puts, miso_reads;

    port();
    explicit port(std::unique_ptr<line_driver> d);
    ~port();
    port(const port &) = delete;
    port &operator=(const port &) = delete;
};

// Changes SCK once its level has lasted p.sck_phase.
void set_sck(port &p, int on);
void set_reset(port &p, int on);
void set_mosi(port &p, int on);
int get_miso(port &p);
// One 32-bit instruction out on MOSI, bit 31 first, in SPI mode 0. MISO is read only in the
// bits `listen` names; the result holds them, the other bits 0. The last
// falling edge leaves MOSI as the first bit was: the next instruction most
// likely begins alike, and then needs no change of MOSI of its own.
uint32_t spi_frame(port &p, uint32_t out, uint32_t listen);

// The driver's clock, and a wait on it; a stop signal ends the run here too.
uint64_t port_now(port &p);
void port_wait(port &p, uint64_t ns);
// Waits until the driver's clock reads `t`; at once when it is past.
void port_wait_until(port &p, uint64_t t);

// Opens the backend TOLMEKO_PORT names with its lines: 0 when the port is
// usable, 0xFF when not, after the backend's reason. Backends whose failure
// leaves nothing to run on throw run_error.
uint8_t open_port_driver(port &p, const char *choice, const cable_row &cable);
// The driver's test of its wiring; run once, before programming mode.
cable_check start_lines(port &p);
// Lets the lines go and gives the hardware back; safe to call twice.
// What the hardware could not do as it was given back (see close_fault), else
// empty.
std::string release_port(port &p, bool hold_reset = false);

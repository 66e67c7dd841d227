// Byte access to a PC parallel port's three registers, below the seam of
// lines (port/lines.h): a backend is chosen once at start-up from
// TOLMEKO_PORT (port/backends.cpp), and a cable row (port/cable.h) says which
// of its bits carry which line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "port/line_driver.h"

// The registers, relative to the port's base address; ecr_reg is the ECP
// extended control register of a card, at an address of its own.
enum port_reg : uint8_t { data_reg = 0, status_reg = 1, control_reg = 2, ecr_reg = 3 };
constexpr uint16_t default_base = 0x378;

// A backend reports a failed access with the system's error number, which the
// caller prints in the request error line naming the backend.
struct port_backend {
    virtual ~port_backend() = default;
    // As the request error lines name it, e.g. "PortTalk driver".
    virtual const char *name() const = 0;
    virtual bool write(port_reg reg, uint8_t value, int &error) = 0;
    virtual bool read(port_reg reg, uint8_t &value, int &error) = 0;
    // Monotonic time in nanoseconds: the system's steady clock, or the
    // simulator's own.
    virtual uint64_t now_ns();
    // Lets `ns` pass on that clock with the lines as they are: reads the
    // status register until the clock has passed it, sleeping through most of
    // a long wait first. A backend with a clock of its own overrides both.
    virtual void wait_ns(uint64_t ns);
    // Gives the port back; for the simulator also saves the chip.
    virtual void close() {}
    // Where the registers are; a failed read answers this address's low byte,
    // as a driver's request buffer then still holds it.
    uint16_t base = default_base;
    // The ECP extended control register's address, where the run was given
    // one (inpout:BASE,ECR); 0: none.
    uint16_t ecr = 0;
    uint16_t address(port_reg reg) const {
        return reg == ecr_reg ? ecr : static_cast<uint16_t>(base + reg);
    }
};

// What a backend factory gives: the backend, or the reason there is none.
// A backend may come with a reason too: it stands in for a port that did not
// open, failing every request.
struct backend_result {
    std::unique_ptr<port_backend> backend;
    std::string reason; // printed as it stands; ends in a line feed
    // A backend with lines of its own (no PC port, no cable) gives these
    // instead of `backend`.
    std::unique_ptr<line_driver> lines;
};

void outportb(port_backend &p, port_reg reg, uint8_t value);
uint8_t inportb(port_backend &p, port_reg reg);
// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the run at the next port access:
// outportb or inportb throws run_error with status 1, as does
// stop_if_signalled for lines that are not a port's.
void catch_stop_signals();
// Clears a pending stop (a new run in the same process).
void clear_stop_signal();
void stop_if_signalled();

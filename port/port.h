// The one seam to the hardware: byte access to the parallel port's three
// registers. Everything above outportb/inportb is platform-free; a backend
// below it is chosen once at start-up from TOLMEKO_PORT (port/backends.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The registers, relative to the port's base address.
enum port_reg : uint8_t { data_reg = 0, status_reg = 1, control_reg = 2 };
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
    // Gives the port back; for the simulator also saves the chip.
    virtual void close() {}
    // Where the registers are; a failed read answers this address's low byte,
    // as a driver's request buffer then still holds it.
    uint16_t base = default_base;
};

// What a backend factory gives: the backend, or the reason there is none.
// A backend may come with a reason too: it stands in for a port that did not
// open, failing every request.
struct backend_result {
    std::unique_ptr<port_backend> backend;
    std::string reason; // printed as it stands; ends in a line feed
};

struct cable_pins;

// The port of a run: its backend, the cable on it and the shadow of the data
// register, which is never read back.
struct port {
    std::unique_ptr<port_backend> backend;
    const cable_pins *cable; // the ByteBlaster unless set otherwise
    uint8_t data = 0;

    // No backend yet: open_port_driver gives it one.
    port();
    explicit port(std::unique_ptr<port_backend> b);
    ~port();
    port(const port &) = delete;
    port &operator=(const port &) = delete;
};

void outportb(port &p, port_reg reg, uint8_t value);
uint8_t inportb(port &p, port_reg reg);

// Opens the backend TOLMEKO_PORT names: 0 when the port is usable, 0xFF when
// not, after the backend's reason. Backends whose failure leaves nothing to
// run on throw run_error.
uint8_t open_port_driver(port &p, const char *choice);
// Control register to 0, then the port is given back; safe to call twice.
void release_port(port &p);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE end the run at the next port access:
// outportb or inportb throws run_error with status 1.
void catch_stop_signals();
// Clears a pending stop (a new run in the same process).
void clear_stop_signal();

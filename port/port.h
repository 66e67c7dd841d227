// The one seam to the hardware: byte access to the parallel port's registers.
// Everything above outportb/inportb is platform-free; a backend below it is
// chosen once at start-up from TOLMEKO_PORT.
#pragma once
#include <cstdint>
#include <memory>

// A backend reports a failed access with the system's error number, which the
// caller prints in the driver's request error line.
struct port_backend {
    virtual ~port_backend() = default;
    virtual bool write(uint16_t port, uint8_t value, int &error) = 0;
    virtual bool read(uint16_t port, uint8_t &value, int &error) = 0;
    // Gives the port back; for the simulator also saves the chip.
    virtual void close() {}
};

void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);

// 0 when the port is usable, 0xFF when not.
uint8_t open_port_driver();
void close_port_driver();
// Exit handler: control register to 0, then the port is given back.
void release_port();

// SIGINT and SIGTERM end the run at the next port access with status 1.
void catch_stop_signals();

// Installs a backend directly (tests, benchmarks); replaces any other.
void set_port_backend(std::unique_ptr<port_backend> backend);

// Backend factories, each in its own file.
#ifndef _WIN32
// nullptr, after one line naming the device and the reason, when it cannot be opened.
std::unique_ptr<port_backend> make_ppdev_port(const char *device);
#endif
// Ends the process with status 1 when the chip file cannot be used.
std::unique_ptr<port_backend> make_sim_port(const char *chip_file);

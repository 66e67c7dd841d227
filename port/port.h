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
    // The step the clock moves in, where it moves in steps longer than a
    // nanosecond; 0 for an exact clock such as the simulator's.
    virtual uint64_t clock_tick_ns() { return 0; }
    // Gives the port back; for the simulator also saves the chip.
    virtual void close() {}
    // What close() could not do, as one line ending in a line feed (the
    // simulated chip or its trace not saved); empty when it all went well.
    std::string close_fault;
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

// The steady clock's step as measured once: a Windows performance counter
// moves in 100 ns steps, Linux's clock in a nanosecond or its read's time.
uint64_t steady_tick_ns();

void outportb(port_backend &p, port_reg reg, uint8_t value);
uint8_t inportb(port_backend &p, port_reg reg);
// outportb without looking for a stop signal: for the release at the end of a
// run, which must reach the port whatever arrives meanwhile.
void release_write(port_backend &p, port_reg reg, uint8_t value);

// The stop signals end the run at the next port access, line change, wait or
// blocking read (outportb, inportb, port_wait and check_stop throw run_error
// with status 1), while an object of this type lives; it gives back the
// handlers there were before. SIGINT and SIGTERM, and on POSIX SIGHUP; they
// interrupt a blocked read rather than restart it. A closed pipe (SIGPIPE)
// and a file grown too big (SIGXFSZ) are write errors like any other: ignored
// as signals.
class stop_signals {
  public:
    stop_signals();
    ~stop_signals();
    stop_signals(const stop_signals &) = delete;
    stop_signals &operator=(const stop_signals &) = delete;

  private:
    struct saved;
    std::unique_ptr<saved> before_;
};
// Ends the run as a port access does when a stop signal has come.
void check_stop();
// A stop signal came.
bool stop_requested();
// Clears a pending stop (a new run in the same process).
void clear_stop_signal();

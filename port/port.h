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
    // Lets `ns` pass on that clock with the lines as they are: reads the
    // status register until the clock has passed it, sleeping through most of
    // a long wait first. A backend with a clock of its own overrides both.
    virtual void wait_ns(uint64_t ns);
    // Gives the port back; for the simulator also saves the chip.
    virtual void close() {}
    // What close() could not do, as one line ending in a line feed (the
    // simulated chip or its trace not saved); empty when it all went well.
    std::string close_fault;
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

// The target clock SCK is timed for unless TOLMEKO_TARGET_HZ names another:
// the factory setting of most parts.
constexpr uint32_t default_target_hz = 1000000;
// Each SCK high and low phase lasts at least 2 target clock cycles, 3 from
// 12 MHz on; in nanoseconds, rounded up.
constexpr uint64_t sck_phase_ns(uint32_t target_hz) {
    const uint64_t cycles = target_hz >= 12000000 ? 3 : 2;
    return (cycles * 1000000000 + target_hz - 1) / target_hz;
}

// The port of a run: its backend, the cable on it, the shadow of the data
// register, which is never read back, and the timing of SCK.
struct port {
    std::unique_ptr<port_backend> backend;
    const cable_pins *cable; // the ByteBlaster unless set otherwise
    uint8_t data = 0;
    uint64_t sck_phase = sck_phase_ns(default_target_hz);
    // When the write of the last SCK change returned, and how long the
    // quickest such write took: the change came no earlier than that before.
    uint64_t sck_written = 0, sck_write_ns = 0;

    // No backend yet: open_port_driver gives it one.
    port();
    explicit port(std::unique_ptr<port_backend> b);
    ~port();
    port(const port &) = delete;
    port &operator=(const port &) = delete;
};

void outportb(port &p, port_reg reg, uint8_t value);
uint8_t inportb(port &p, port_reg reg);
// The backend's clock, and a wait on it; a stop signal ends the run here too.
uint64_t port_now(port &p);
void port_wait(port &p, uint64_t ns);
// Waits until the backend's clock reads `t`; at once when it is past.
void port_wait_until(port &p, uint64_t t);

// Opens the backend TOLMEKO_PORT names: 0 when the port is usable, 0xFF when
// not, after the backend's reason. A factory that gives no backend ends the
// run: run_error with its reason, status 1.
uint8_t open_port_driver(port &p, const char *choice);
// Control register to 0, then the port is given back; safe to call twice.
// What the backend could not do as it closed (see close_fault), else empty.
std::string release_port(port &p);

// The stop signals end the run at the next port access, wait or blocking read
// (outportb, inportb, port_wait and check_stop throw run_error with status 1),
// while an object of this type lives; it gives back the handlers there were
// before. SIGINT and SIGTERM, and on POSIX SIGHUP; they interrupt a blocked
// read rather than restart it. A closed pipe (SIGPIPE) and a file grown too
// big (SIGXFSZ) are write errors like any other: ignored as signals.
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

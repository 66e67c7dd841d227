// outportb/inportb and the choice of backend at start-up.
#include "port/port.h"

#include "cli/status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include "port/windows_port.h"
#endif

namespace {
std::unique_ptr<port_backend> backend;

// A port that failed to open: every request fails as one on a closed
// descriptor does.
struct dead_port : port_backend {
    int error;
    explicit dead_port(int e) : error(e) {}
    bool write(uint16_t, uint8_t, int &e) override { return e = error, false; }
    bool read(uint16_t, uint8_t &, int &e) override { return e = error, false; }
};
} // namespace

void set_port_backend(std::unique_ptr<port_backend> b) {
    backend = std::move(b);
}

// Ctrl-C or a termination request ends the run between two port accesses, by
// the same exit path as any other end, so the port is released and a
// simulated chip saved. exit() is not safe inside the handler itself.
static volatile std::sig_atomic_t stop_signal = 0;

static void note_signal(int sig) {
    stop_signal = sig;
}

void catch_stop_signals() {
    std::signal(SIGINT, note_signal);
    std::signal(SIGTERM, note_signal);
}

static void stop_if_signalled() {
    if (!stop_signal) return;
    printf("Interrupted by signal %d\n", static_cast<int>(stop_signal));
    exit(exit_failure);
}

void outportb(uint16_t port, uint8_t value) {
    if (stop_signal) stop_if_signalled();
    int error = 0;
    if (!backend->write(port, value, error))
        printf("Error occured during outportb while talking to PortTalk driver %d\n", error);
}

uint8_t inportb(uint16_t port) {
    if (stop_signal) stop_if_signalled();
    // A failed read leaves the request buffer holding the port number's low byte.
    uint8_t value = static_cast<uint8_t>(port & 0xFF);
    int error = 0;
    if (!backend->read(port, value, error)) {
        printf("Error occured during inportb while talking to PortTalk driver %d\n", error);
        value = static_cast<uint8_t>(port & 0xFF);
    }
    return value;
}

uint8_t open_port_driver() {
    const char *choice = getenv("TOLMEKO_PORT");
    if (choice && strncmp(choice, "sim", 3) == 0 && (choice[3] == '\0' || choice[3] == ':'))
        backend = make_sim_port(choice[3] == ':' ? choice + 4 : nullptr);
#ifdef _WIN32
    else
        return open_windows_port(choice, backend);
#else
    else
        backend = make_ppdev_port(choice && *choice ? choice : "/dev/parport0");
#endif
    if (backend) return 0;
    backend = std::make_unique<dead_port>(EBADF);
    return 0xFF;
}

void close_port_driver() {
    if (backend) backend->close();
}

void release_port() {
    if (!backend) return;
    // The release itself must reach the port, whatever arrives meanwhile.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    stop_signal = 0;
    outportb(0x37A, 0x00);
    close_port_driver();
}

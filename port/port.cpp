// outportb/inportb, the stop signals, and opening the backend at start-up.
#include "port/port.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "core/status.h"
#include "port/backend_table.h"
#include "port/cable.h"
#include "port/lines.h"

namespace {
// A port that failed to open: every request fails as one on a closed
// descriptor does.
struct dead_port : port_backend {
    const char *name() const override { return "port"; }
    bool write(port_reg, uint8_t, int &e) override { return e = EBADF, false; }
    bool read(port_reg, uint8_t &, int &e) override { return e = EBADF, false; }
};

// Ctrl-C, a termination request, a closed terminal or a closed pipe end the
// run between two port accesses, by the same path as any other end, so the
// port is released and a simulated chip saved. Nothing more is safe inside
// the handler itself.
volatile std::sig_atomic_t stop_signal = 0;

void note_signal(int sig) {
    stop_signal = sig;
}

[[noreturn]] void stop_run() {
    const int sig = stop_signal;
    throw run_error{exit_failure, "Interrupted by signal " + std::to_string(sig) + "\n"};
}
} // namespace

uint64_t port_backend::now_ns() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// A system sleep may overrun by a scheduler tick or more; the last part of a
// long wait is left to the status reads, whose clock is the same.
constexpr uint64_t sleep_from_ns = 10000000, poll_last_ns = 5000000;

void port_backend::wait_ns(uint64_t ns) {
    const uint64_t until = now_ns() + ns;
    if (ns > sleep_from_ns)
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns - poll_last_ns));
    uint8_t value = 0;
    int error = 0;
    // A failed read paces the wait as well; the next access reports the port.
    while (now_ns() < until) read(status_reg, value, error);
}

port::port() = default;
port::port(std::unique_ptr<line_driver> d) : driver(std::move(d)) {}
port::~port() = default;

void catch_stop_signals() {
    std::signal(SIGINT, note_signal);
    std::signal(SIGTERM, note_signal);
#ifndef _WIN32
    std::signal(SIGHUP, note_signal);
    std::signal(SIGPIPE, note_signal);
#endif
}

void clear_stop_signal() {
    stop_signal = 0;
}

void stop_if_signalled() {
    if (stop_signal) stop_run();
}

void outportb(port_backend &p, port_reg reg, uint8_t value) {
    if (stop_signal) stop_run();
    int error = 0;
    if (!p.write(reg, value, error))
        printf("Error occured during outportb while talking to %s %d\n", p.name(), error);
}

uint8_t inportb(port_backend &p, port_reg reg) {
    if (stop_signal) stop_run();
    const uint8_t unanswered = static_cast<uint8_t>(p.address(reg) & 0xFF);
    uint8_t value = unanswered;
    int error = 0;
    if (!p.read(reg, value, error)) {
        printf("Error occured during inportb while talking to %s %d\n", p.name(), error);
        value = unanswered;
    }
    return value;
}

uint8_t open_port_driver(port &p, const char *choice, const cable_row &cable) {
    const char *arg = nullptr;
    const backend_row *row = find_backend(choice, arg);
    backend_result opened = row->open(arg);
    if (opened.lines) {
        p.driver = std::move(opened.lines);
        return 0;
    }
    if (!opened.backend && row->fatal) throw run_error{exit_failure, opened.reason};
    fputs(opened.reason.c_str(), stdout);
    const bool usable = opened.backend && opened.reason.empty();
    p.driver = cable_lines(
        opened.backend ? std::move(opened.backend) : std::make_unique<dead_port>(), cable);
    return usable ? 0 : 0xFF;
}

void release_port(port &p, bool hold_reset) {
    if (!p.driver) return;
    // The release itself must reach the port, whatever arrives meanwhile.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    stop_signal = 0;
    p.driver->finish(hold_reset);
    p.driver.reset();
}

// outportb/inportb, the stop signals, and opening the backend at start-up.
#include "port/port.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

#include "core/status.h"
#include "port/backend_table.h"
#include "port/cable.h"
#include "port/lines.h"

namespace {
// Ctrl-C, a termination request or a closed terminal end the run between two
// port accesses, by the same path as any other end, so the
// port is released and a simulated chip saved. Nothing more is safe inside
// the handler itself.
volatile std::sig_atomic_t stop_signal = 0;

void note_signal(int sig) {
    stop_signal = sig;
#ifdef _WIN32
    // Windows resets the handler before calling it: a second Ctrl-C would
    // end the process before the port is released.
    std::signal(sig, note_signal);
#endif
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

uint64_t steady_tick_ns() {
    static const uint64_t tick = [] {
        using namespace std::chrono;
        auto next = [](steady_clock::time_point t) {
            steady_clock::time_point n;
            while ((n = steady_clock::now()) == t) {
            }
            return n;
        };
        const steady_clock::time_point first = next(steady_clock::now());
        return static_cast<uint64_t>(duration_cast<nanoseconds>(next(first) - first).count());
    }();
    return tick;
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

#ifdef _WIN32
constexpr int caught[] = {SIGINT, SIGTERM};
struct stop_signals::saved {
    void (*handler[std::size(caught)])(int);
};
#else
constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ignored[] = {SIGPIPE, SIGXFSZ};
struct stop_signals::saved {
    struct sigaction caught_action[std::size(caught)], ignored_action[std::size(ignored)];
};
#endif

// A stop noted before is an earlier run's in the same process: before the
// handlers were there, a signal ended the process.
stop_signals::stop_signals() : before_(std::make_unique<saved>()) {
    stop_signal = 0;
#ifdef _WIN32
    for (size_t i = 0; i < std::size(caught); ++i)
        before_->handler[i] = std::signal(caught[i], note_signal);
#else
    struct sigaction note {};
    note.sa_handler = note_signal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = 0; // no SA_RESTART: a blocked read returns
    for (size_t i = 0; i < std::size(caught); ++i)
        sigaction(caught[i], &note, &before_->caught_action[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(ignored); ++i)
        sigaction(ignored[i], &ignore, &before_->ignored_action[i]);
#endif
}

stop_signals::~stop_signals() {
#ifdef _WIN32
    for (size_t i = 0; i < std::size(caught); ++i) std::signal(caught[i], before_->handler[i]);
#else
    for (size_t i = 0; i < std::size(caught); ++i)
        sigaction(caught[i], &before_->caught_action[i], nullptr);
    for (size_t i = 0; i < std::size(ignored); ++i)
        sigaction(ignored[i], &before_->ignored_action[i], nullptr);
#endif
}

void check_stop() {
    if (stop_signal) stop_run();
}

bool stop_requested() {
    return stop_signal != 0;
}

void clear_stop_signal() {
    stop_signal = 0;
}

void release_write(port_backend &p, port_reg reg, uint8_t value) {
    int error = 0;
    if (!p.write(reg, value, error))
        printf("Error occured during outportb while talking to %s %d\n", p.name(), error);
}

void outportb(port_backend &p, port_reg reg, uint8_t value) {
    if (stop_signal) stop_run();
    release_write(p, reg, value);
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
    if (!row) throw run_error{exit_failure, unknown_backend(choice)};
    backend_result opened = row->open(arg);
    if (opened.lines) {
        p.driver = std::move(opened.lines);
        return 0;
    }
    if (!opened.backend) throw run_error{exit_failure, opened.reason};
    fputs(opened.reason.c_str(), stdout);
    p.driver = cable_lines(std::move(opened.backend), cable);
    return opened.reason.empty() ? 0 : 0xFF;
}

std::string release_port(port &p, bool hold_reset) {
    if (!p.driver) return "";
    // The release must reach the port whatever signal arrives meanwhile, so
    // the driver's end does not look at the stop flag at all.
    p.driver->finish(hold_reset);
    std::string fault = p.driver->close_fault;
    p.driver.reset();
    return fault;
}

// Above the seam of lines: single line changes, the SCK timing, the serial
// exchange of instructions and the clock, for whatever driver is below.
#include "port/lines.h"

#include <algorithm>

namespace {
// The first accesses of each kind are all measured, so that the quickest
// soon is the port's; after that one in so many, so that a port that got
// quicker is noticed.
constexpr uint32_t first_measured = 8, measure_every = 1024;

// Runs one access, and measures it when due: two clock reads before it give
// what one costs, which the read after it adds. Either way the access counts
// towards the SCK phase at the quickest of its kind measured so far.
template <class Access> void counted(port &p, access_timing &t, Access access) {
    if (t.until_next) {
        --t.until_next;
        access();
    } else {
        const uint64_t t0 = p.driver->now_ns(), t1 = p.driver->now_ns();
        access();
        const uint64_t t2 = p.driver->now_ns();
        const uint64_t clock_read = t1 - t0, took = t2 - t1;
        // On a clock that moves in steps the access took at least what was
        // read less two steps: one the reads' rounding may add, one the
        // clock read's own time, which a step hides.
        const uint64_t doubt = 2 * p.driver->clock_tick_ns();
        const uint64_t ns = took > clock_read + doubt ? took - clock_read - doubt : 0;
        if (!t.measured || ns < t.quickest) t.quickest = ns;
        if (t.measured < first_measured) ++t.measured;
        t.until_next = t.measured < first_measured ? 0 : measure_every - 1;
    }
    p.sck_since += t.quickest;
}

void put_lines(port &p, line_set lines, line_set levels) {
    p.levels = static_cast<line_set>((p.levels & ~lines) | (levels & lines));
    counted(p, p.puts, [&] { p.driver->put(lines, p.levels); });
}

void set_line(port &p, line_id line, int on) {
    put_lines(p, line_bit(line), on ? line_bit(line) : 0);
}

// An SCK change may start once the last one has stood for the phase, less
// what this write itself takes at least before its change lands. The time
// since the last change is counted, not read: the waits, and the accesses at
// their quickest measured. Where one write outlasts the phase nothing waits
// and the clock is not read at all; a write or wait held up by the system
// only lengthens the phase. `lines` holds SCK and whatever changes with it.
void put_sck(port &p, line_set lines, line_set levels) {
    const uint64_t write = p.puts.quickest;
    const uint64_t before = p.sck_phase > write ? p.sck_phase - write : 0;
    if (p.sck_since < before) port_wait(p, before - p.sck_since);
    put_lines(p, lines, levels);
    p.sck_since = 0;
}

constexpr line_set sck = line_bit(sck_line), mosi = line_bit(mosi_line);

// MOSI changed alone: it must stand a target cycle before SCK rises, which
// half the phase covers, however long SCK has been low already.
void put_mosi(port &p, bool on) {
    set_line(p, mosi_line, on);
    p.sck_since = std::min(p.sck_since, p.sck_phase / 2);
}
} // namespace

void set_sck(port &p, int on) {
    if (((p.levels & sck) != 0) == (on != 0)) {
        set_line(p, sck_line, on);
        return;
    }
    put_sck(p, sck, on ? sck : 0);
}
void set_reset(port &p, int on) {
    set_line(p, reset_line, on);
}
void set_mosi(port &p, int on) {
    put_mosi(p, on != 0);
}

int get_miso(port &p) {
    bool high = false;
    counted(p, p.miso_reads, [&] { high = p.driver->miso(); });
    return high ? 1 : 0;
}

// SPI mode 0: MOSI set up while SCK is low, MISO sampled after the rising
// edge. Each bit's MOSI goes out with the falling edge before it, the first
// bit's in a change of its own when the line is not already right.
uint32_t spi_frame(port &p, uint32_t out, uint32_t listen) {
    auto mosi_for = [](bool on) { return on ? mosi : line_set{0}; };
    auto bit_of = [&](int bit) { return ((out >> bit) & 1) != 0; };
    if ((p.levels & mosi) != mosi_for(bit_of(31))) put_mosi(p, bit_of(31));
    uint32_t in = 0;
    for (int bit = 31; bit >= 0; --bit) {
        put_sck(p, sck, sck);
        if ((listen >> bit) & 1) in |= static_cast<uint32_t>(get_miso(p)) << bit;
        put_sck(p, sck | mosi, mosi_for(bit_of(bit ? bit - 1 : 31)));
    }
    return in;
}

uint64_t port_now(port &p) {
    return p.driver->now_ns();
}

void port_wait(port &p, uint64_t ns) {
    check_stop();
    if (!ns) return;
    p.driver->wait_ns(ns);
    p.sck_since += ns;
}

void port_wait_until(port &p, uint64_t t) {
    const uint64_t now = port_now(p);
    if (now < t) port_wait(p, t - now);
}

cable_check start_lines(port &p) {
    return p.driver->start();
}

// Above the seam of lines: single line changes, the SCK timing, the serial
// byte exchange and the clock, for whatever driver is below.
#include "port/lines.h"

namespace {
void put_lines(port &p, line_set lines, line_set levels) {
    p.levels = static_cast<line_set>((p.levels & ~lines) | (levels & lines));
    p.driver->put(lines, p.levels);
}

void set_line(port &p, line_id line, int on) {
    put_lines(p, line_bit(line), on ? line_bit(line) : 0);
}

// An SCK change may start once the last one has stood for the phase, the
// last write counted as done no earlier than the quickest write lasts: a
// write held up by the system only lengthens the phase. `lines` holds SCK and
// whatever changes with it.
void put_sck(port &p, line_set lines, line_set levels) {
    const uint64_t due = p.sck_written + p.sck_phase - p.sck_write_ns;
    uint64_t start = p.driver->now_ns();
    if (start < due) {
        port_wait(p, due - start);
        start = p.driver->now_ns();
    }
    put_lines(p, lines, levels);
    p.sck_written = p.driver->now_ns();
    const uint64_t took = p.sck_written - start;
    if (!p.sck_write_ns || took < p.sck_write_ns) p.sck_write_ns = took;
}

constexpr line_set sck = line_bit(sck_line), mosi = line_bit(mosi_line);

// SPI mode 0: MOSI set up while SCK is low, MISO sampled after the rising
// edge. Each bit's MOSI goes out with the falling edge before it, the first
// bit's in a change of its own when the line is not already right.
int exchange(port &p, int out, bool listen) {
    auto mosi_for = [&](int bit) { return static_cast<line_set>((out >> bit) & 1 ? mosi : 0); };
    if ((p.levels & mosi) != mosi_for(7)) set_line(p, mosi_line, mosi_for(7));
    int in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        put_sck(p, sck, sck);
        if (listen) in = (in << 1) | get_miso(p);
        const line_set next = bit ? mosi_for(bit - 1) : static_cast<line_set>(p.levels & mosi);
        put_sck(p, sck | mosi, next);
    }
    return in;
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
    set_line(p, mosi_line, on);
}

int get_miso(port &p) {
    return p.driver->miso() ? 1 : 0;
}

int spi_byte(port &p, int out) {
    return exchange(p, out, true);
}

void spi_send(port &p, int out) {
    exchange(p, out, false);
}

uint64_t port_now(port &p) {
    return p.driver->now_ns();
}

void port_wait(port &p, uint64_t ns) {
    stop_if_signalled();
    if (ns) p.driver->wait_ns(ns);
}

void port_wait_until(port &p, uint64_t t) {
    const uint64_t now = port_now(p);
    if (now < t) port_wait(p, t - now);
}

cable_check start_lines(port &p) {
    return p.driver->start();
}

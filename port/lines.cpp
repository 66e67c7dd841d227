// Line driver: SCK, RESET and MOSI in the data register, MISO in the status
// register, and the loopback test that tells a cable is plugged in and powered.
#include "port/lines.h"

void put_lines(port &p) {
    outportb(p, data_reg, p.data);
}

static void set_line(port &p, uint8_t mask, int on) {
    p.data = static_cast<uint8_t>(on ? p.data | mask : p.data & ~mask);
    put_lines(p);
}

// An SCK change may start once the last one has stood for the phase, the
// last write counted as done no earlier than the quickest write lasts: a
// write held up by the system only lengthens the phase.
static void put_sck(port &p, uint8_t data) {
    if (!((data ^ p.data) & p.cable->sck)) {
        p.data = data;
        put_lines(p);
        return;
    }
    const uint64_t due = p.sck_written + p.sck_phase - p.sck_write_ns;
    uint64_t start = port_now(p);
    if (start < due) {
        port_wait(p, due - start);
        start = port_now(p);
    }
    p.data = data;
    put_lines(p);
    p.sck_written = port_now(p);
    const uint64_t took = p.sck_written - start;
    if (!p.sck_write_ns || took < p.sck_write_ns) p.sck_write_ns = took;
}

void set_sck(port &p, int on) {
    const uint8_t sck = p.cable->sck;
    put_sck(p, static_cast<uint8_t>(on ? p.data | sck : p.data & ~sck));
}
void set_reset(port &p, int on) {
    set_line(p, p.cable->reset, on);
}
void set_mosi(port &p, int on) {
    set_line(p, p.cable->mosi, on);
}

int get_miso(port &p) {
    return (inportb(p, status_reg) & p.cable->miso) ? 0 : 1;
}

// SPI mode 0: MOSI set up while SCK is low, MISO sampled after the rising
// edge. Each bit's MOSI goes out with the falling edge before it, the first
// bit's in a write of its own when the line is not already right.
static int exchange(port &p, int out, bool listen) {
    const uint8_t sck = p.cable->sck, mosi = p.cable->mosi;
    auto mosi_for = [&](int bit) { return static_cast<uint8_t>((out >> bit) & 1 ? mosi : 0); };
    if ((p.data & mosi) != mosi_for(7)) set_mosi(p, mosi_for(7));
    int in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        put_sck(p, p.data | sck);
        if (listen) in = (in << 1) | get_miso(p);
        const uint8_t next = bit ? mosi_for(bit - 1) : static_cast<uint8_t>(p.data & mosi);
        put_sck(p, static_cast<uint8_t>((p.data & ~(sck | mosi)) | next));
    }
    return in;
}

int spi_byte(port &p, int out) {
    return exchange(p, out, true);
}

void spi_send(port &p, int out) {
    exchange(p, out, false);
}

// The loopback writes bypass the shadow; on success they leave the data
// register at 0, which is the shadow's initial value.
int cable_present(port &p) {
    const cable_pins &c = *p.cable;
    outportb(p, control_reg, c.control_on);
    outportb(p, data_reg, c.loop_out);
    if (!(inportb(p, status_reg) & c.loop_in)) return 0;
    outportb(p, data_reg, 0x00);
    if (inportb(p, status_reg) & c.loop_in) return 0;
    return -1;
}

// Line driver: SCK, RESET and MOSI in the data register, MISO in the status
// register, and the loopback test that tells a cable is plugged in and powered.
#include "port/lines.h"

void port_delay(port &p, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) inportb(p, status_reg);
}

void put_lines(port &p) {
    outportb(p, data_reg, p.data);
}

static void set_line(port &p, uint8_t mask, int on) {
    p.data = static_cast<uint8_t>(on ? p.data | mask : p.data & ~mask);
    put_lines(p);
}

void set_sck(port &p, int on) {
    set_line(p, p.cable->sck, on);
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

// SPI mode 0: MOSI set up while SCK is low, MISO sampled after the rising edge.
int spi_byte(port &p, int out) {
    int in = 0;
    for (int bit = 0; bit < 8; ++bit) {
        set_mosi(p, (out << bit) & 0x80);
        set_sck(p, 1);
        in = (in << 1) | get_miso(p);
        set_sck(p, 0);
    }
    return in;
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

// Line driver: SCK, RESET and MOSI in the data register, MISO in the status
// register, and the loopback test that tells a cable is plugged in and powered.
#include "port/lines.h"

#include "port/port.h"

int32_t lpt_data = 0;

void port_delay(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) inportb(lpt_status_reg);
}

void put_lines() {
    outportb(lpt_data_reg, static_cast<uint8_t>(lpt_data & 0xFF));
}

static void set_line(int mask, int on) {
    if (on)
        lpt_data |= mask;
    else
        lpt_data &= ~mask;
    put_lines();
}

void set_sck(int on) {
    set_line(sck_mask, on);
}
void set_reset(int on) {
    set_line(reset_mask, on);
}
void set_mosi(int on) {
    set_line(mosi_mask, on);
}

int get_miso() {
    return (inportb(lpt_status_reg) & miso_mask) ? 0 : 1;
}

// SPI mode 0: MOSI set up while SCK is low, MISO sampled after the rising edge.
int spi_byte(int out) {
    int in = 0;
    for (int bit = 0; bit < 8; ++bit) {
        set_mosi((out << bit) & 0x80);
        set_sck(1);
        in = (in << 1) | get_miso();
        set_sck(0);
    }
    return in;
}

// The loopback writes bypass the shadow; on success they leave the data
// register at 0, which is the shadow's initial value.
int cable_present() {
    outportb(lpt_control_reg, 0x02);
    outportb(lpt_data_reg, loop_out_mask);
    if (!(inportb(lpt_status_reg) & loop_in_mask)) return 0;
    outportb(lpt_data_reg, 0x00);
    if (inportb(lpt_status_reg) & loop_in_mask) return 0;
    return -1;
}

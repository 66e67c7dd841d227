// The cable's lines as bits of the parallel port, and the serial byte exchange.
#pragma once
#include <cstdint>

constexpr uint16_t lpt_data_reg = 0x378;
constexpr uint16_t lpt_status_reg = 0x379;
constexpr uint16_t lpt_control_reg = 0x37A;

constexpr int sck_mask = 0x01;
constexpr int reset_mask = 0x02;
constexpr int mosi_mask = 0x40;
constexpr int miso_mask = 0x80;     // status register, inverted by the port
constexpr int loop_out_mask = 0x80; // data register, pin 9
constexpr int loop_in_mask = 0x20;  // status register, pin 12

// Shadow of the data register: the register is never read back.
extern int32_t lpt_data;

void port_delay(uint32_t count);
void put_lines();
void set_sck(int on);
void set_reset(int on);
void set_mosi(int on);
int get_miso();
int spi_byte(int out);
// All bits set when the cable's loopback answers, 0 when not.
int cable_present();

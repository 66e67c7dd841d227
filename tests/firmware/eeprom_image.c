/* EEPROM contents of a small firmware: settings a program keeps across
   resets, with bytes a text-mode file would mangle (0x0A, 0x0D, 0x1A). */
#include <avr/eeprom.h>
#include <stdint.h>

struct settings {
    uint8_t version;
    uint16_t baud_divisor;
    int16_t offsets[4];
    char greeting[24];
    uint8_t line_ends[4];
    uint32_t serial;
};

struct settings EEMEM stored = {
    .version = 3,
    .baud_divisor = 0x0A0D,
    .offsets = {-1, 127, -128, 0x7F7F},
    .greeting = "hello, eeprom\r\n",
    .line_ends = {0x0D, 0x0A, 0x1A, 0x00},
    .serial = 0xDEADBEEF,
};

uint8_t EEMEM table[40] = {
    1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 0xFF, 0x7F, 0x80, 0x00,
};

int main(void) {
    struct settings s;
    eeprom_read_block(&s, &stored, sizeof s);
    return s.version + eeprom_read_byte(&table[3]);
}

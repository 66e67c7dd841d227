/* A firmware whose linked ELF has every kind of section a programmer meets:
   code, initialised data (loaded from flash), zeroed data, EEPROM and fuses. */
#include <avr/eeprom.h>
#include <avr/fuse.h>
#include <avr/io.h>
#include <stdint.h>

FUSES = {.low = 0xE1, .high = 0x99};

uint8_t EEMEM calibration[24] = {0x0D, 0x0A, 0x1A, 0x00, 0xFF, 0x7F, 0x80, 0x55};

volatile uint16_t counters[12] = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0D0A, 0xFFFF};
volatile uint8_t scratch[64];

int main(void) {
    DDRB = 0xFF;
    for (uint8_t i = 0;; ++i) {
        scratch[i & 63] = eeprom_read_byte(&calibration[i % 24]);
        PORTB = (uint8_t)(counters[i % 12] ^ scratch[i & 63]);
    }
}

/* A small firmware whose code and table span many flash pages; its table holds
   words that matter to programming: 0xFFFF, 0x7F7F, bytes 0xFF and 0x7F. */
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>

#define ROW(n) n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7
#define ROWS(n) ROW(n), ROW(n + 8), ROW(n + 16), ROW(n + 24), ROW(n + 32), ROW(n + 40)

const uint16_t table[] PROGMEM = {
    0xFFFF, 0x7F7F, 0x00FF, 0xFF00, 0x7FFF, 0xFF7F, 0x0000, 0x7F00,
#if FLASHEND < 0x7FF /* a 1 KiB part holds a few rows only */
    ROWS(0),     ROWS(1000),
#else
    ROWS(0),     ROWS(1000),  ROWS(2000),  ROWS(3000),  ROWS(4000),  ROWS(5000),
    ROWS(6000),  ROWS(7000),  ROWS(8000),  ROWS(9000),  ROWS(10000), ROWS(11000),
    ROWS(12000), ROWS(13000), ROWS(14000), ROWS(15000), ROWS(16000), ROWS(17000),
    ROWS(18000), ROWS(19000), ROWS(20000), ROWS(21000), ROWS(22000), ROWS(23000),
#endif
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7F7F, 0x7F7F,
};

int main(void) {
    uint16_t sum = 0;
    for (uint16_t i = 0; i < sizeof table / sizeof table[0]; ++i)
        sum += pgm_read_word(&table[i]);
    DDRB = 0xFF;
    for (;;)
        PORTB = (uint8_t)(sum ^ PINB);
}

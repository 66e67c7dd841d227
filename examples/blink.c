/* Example firmware for the demo: toggles PORTB on an ATmega16. */
#include <avr/io.h>
#include <util/delay.h>

int main(void) {
    DDRB = 0xFF;
    for (;;) {
        PORTB ^= 0xFF;
        _delay_ms(250);
    }
}

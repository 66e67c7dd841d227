/* A stand-in boot loader linked at the ATmega16's boot section (byte address
   0x3800), so its entry point is not 0 and avr-objcopy writes a start record. */
#include <avr/io.h>
#include <stdint.h>

void boot(void) __attribute__((naked, used, section(".text.boot")));

void boot(void) {
    DDRA = 0xFF;
    for (uint8_t i = 0;; ++i)
        PORTA = i;
}

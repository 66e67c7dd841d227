/* Tables that fill an ATmega2560's flash across the 64 K-word boundary, each
   word a different mix of its address bits, so a page written to the wrong
   place cannot read back as the right one. */
#include <avr/pgmspace.h>
#include <stdint.h>

#define W(n) (uint16_t)(((n)*40503UL) >> 5 ^ (n))
#define X16(n)                                                                                     \
    W(n), W(n + 1), W(n + 2), W(n + 3), W(n + 4), W(n + 5), W(n + 6), W(n + 7), W(n + 8),          \
        W(n + 9), W(n + 10), W(n + 11), W(n + 12), W(n + 13), W(n + 14), W(n + 15)
#define X256(n)                                                                                    \
    X16(n), X16(n + 16), X16(n + 32), X16(n + 48), X16(n + 64), X16(n + 80), X16(n + 96),          \
        X16(n + 112), X16(n + 128), X16(n + 144), X16(n + 160), X16(n + 176), X16(n + 192),        \
        X16(n + 208), X16(n + 224), X16(n + 240)
#define X4096(n)                                                                                   \
    X256(n), X256(n + 256), X256(n + 512), X256(n + 768), X256(n + 1024), X256(n + 1280),          \
        X256(n + 1536), X256(n + 1792), X256(n + 2048), X256(n + 2304), X256(n + 2560),            \
        X256(n + 2816), X256(n + 3072), X256(n + 3328), X256(n + 3584), X256(n + 3840)
/* 16 KiB each: an object may not reach 32 KiB. */
#define TABLE(k)                                                                                   \
    const uint16_t table##k[8192] PROGMEM                                                          \
        __attribute__((used)) = {X4096((k)*8192UL), X4096((k)*8192UL + 4096)}

TABLE(0);
TABLE(1);
TABLE(2);
TABLE(3);
TABLE(4);
TABLE(5);
TABLE(6);
TABLE(7);
TABLE(8);
TABLE(9);
TABLE(10);
TABLE(11);
TABLE(12);
TABLE(13);
TABLE(14);

int main(void) {
    for (;;) {
    }
}

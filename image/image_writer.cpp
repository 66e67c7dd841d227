// ATMEL lines: a six-digit word address, a colon and the four-digit word.
#include "image/image_writer.h"

int image_writer::put(FILE *out, uint32_t addr, int value) {
    if ((addr & 1) == 0) {
        addr_ = addr;
        low_ = value;
        return -1;
    }
    if (addr != addr_ + 1) {
        printf("addr Err\n");
        return 1;
    }
    unsigned word = static_cast<unsigned>((value << 8 & 0xFF00) | low_);
    if (fprintf(out, "%06lx:%04x\r\n", static_cast<unsigned long>(addr >> 1), word) < 0) return 0;
    return -1;
}

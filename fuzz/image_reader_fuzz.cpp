// Fuzz target: the image reader on a file whose name ends in .a90 (odd first
// input byte) or .hex, the rest of the input being the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "image/image_file.h"

namespace {
std::string dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/dev/shm/tolmeko-fuzz-image-XXXXXX";
    dir = mkdtemp(pattern);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return -1;
    const bool atmel = data[0] & 1;
    const std::string path = dir + (atmel ? "/image.a90" : "/image.hex");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data + 1, 1, size - 1, f) != size - 1 || fclose(f) != 0) __builtin_trap();

    image_file image(path);
    if (image.file_type() != (atmel ? ATMEL : HEX)) __builtin_trap();
    uint32_t addr = 0, last = 0;
    int byte = 0;
    size_t count = 0;
    while (image.next_byte(addr, byte)) {
        // Every byte handed out was on a line as two digits (HEX) or as half
        // of a word of at least one digit and a separator (ATMEL).
        if (byte < 0 || byte > 0xFF || ++count > size) __builtin_trap();
        // HEX: a 16-bit record address plus at most 255 bytes.
        if (!atmel && addr >= 0x10000 + 0xFF) __builtin_trap();
        // ATMEL: the odd byte of a word follows its even byte.
        if (atmel && (addr & 1) && addr != last + 1) __builtin_trap();
        last = addr;
    }
    if (image.next_byte(addr, byte)) __builtin_trap(); // the end is final
    unlink(path.c_str());
    return 0;
}

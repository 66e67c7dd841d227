// Fuzz target: the image reader on a file named .bin (bit 7 of the first input
// byte), .a90 (bit 0) or .hex, read for flash or EEPROM (bit 4) of a size the
// other bits pick; the rest of the input is the file. The stream and the whole-image check agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "image/image_file.h"

namespace {
std::string dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/dev/shm/tolmeko-fuzz-image-XXXXXX";
    dir = mkdtemp(pattern);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return -1;
    const bool raw = data[0] & 0x80;
    const bool atmel = !raw && (data[0] & 1);
    // 512 bytes to 512 KiB.
    const image_target target{1u << (9 + (data[0] >> 1 & 7) + (data[0] >> 5 & 3)),
                              (data[0] & 0x10) != 0};
    const std::string path = dir + (raw ? "/image.bin" : atmel ? "/image.a90" : "/image.hex");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data + 1, 1, size - 1, f) != size - 1 || fclose(f) != 0) __builtin_trap();
    const bool elf = !raw && size - 1 >= 4 &&
                     memcmp(data + 1,
                            "\x7f"
                            "ELF",
                            4) == 0;

    image_reader image(path, target);
    if (!image.open().empty()) __builtin_trap();
    const image_format format = raw     ? image_format::raw
                                : elf   ? image_format::elf
                                : atmel ? image_format::atmel
                                        : image_format::hex;
    if (image.format() != format) __builtin_trap();
    uint32_t last = 0;
    size_t count = 0;
    image_item item;
    for (item = image.next(); item.event == image_event::pair || item.event == image_event::note;
         item = image.next()) {
        if (item.event == image_event::note) {
            if (item.text.empty()) __builtin_trap();
            continue;
        }
        if (!item.text.empty()) __builtin_trap();
        const uint32_t addr = item.addr;
        // Every HEX, ATMEL or raw byte handed out stood in the file, as two
        // digits, half of an eleven-character word line or itself. ELF segments may share
        // file bytes, but never an address: their bytes come once each, in
        // address order.
        if (format == image_format::elf ? count++ > 0 && addr <= last : ++count > size)
            __builtin_trap();
        switch (format) {
        case image_format::hex:
            // An extended base inside the memory, a 16-bit record address and 255 bytes.
            if (addr >= target.size + 0x10000 + 0xFF) __builtin_trap();
            break;
        case image_format::atmel:
            // The odd byte of a word follows its even byte.
            if ((addr & 1) && addr != last + 1) __builtin_trap();
            break;
        case image_format::elf:
            if (addr >= (target.eeprom ? 0x10000u : 0x800000u)) __builtin_trap();
            break;
        case image_format::raw:
            // Byte n of the file at address n, within the memory.
            if (addr != count - 1 || addr >= target.size) __builtin_trap();
            break;
        }
        last = addr;
    }
    const bool refused = item.event == image_event::refused;
    // The end is final.
    const image_item again = image.next();
    if (again.event != item.event || !again.text.empty()) __builtin_trap();
    // The check accepts exactly what streams to its end, with one line naming the file.
    const std::string check = check_image(path, target);
    if (check.empty() == refused) __builtin_trap();
    if (refused && (check != image.fault() || check.rfind(path + ": ", 0) != 0 ||
                    check.find('\n') != check.size() - 1))
        __builtin_trap();
    unlink(path.c_str());
    return 0;
}

// Fuse and lock bytes: one instruction each, in the form the chip's
// prog_type selects.
#include "isp/fuses.h"

#include <cstdio>
#include <cstdlib>

#include "chips/chips.h"
#include "cli/status.h"
#include "isp/enable.h"
#include "port/lines.h"

// Fuse and lock writes are self-timed and not polled, and the chip ignores
// instructions until they are done: wait as the erase does.
static void wait_write() {
    port_delay(65536);
}

[[noreturn]] static void unsupported(const char *text) {
    fputs(text, stdout);
    exit(exit_not_enabled);
}

static int fuse_bit(uint32_t number) {
    return static_cast<int>((number & 1) << 3);
}

void write_lock(uint32_t value) {
    switch (chip().prog_type) {
    case 0:
    case 1:
    case 2:
        send_instruction(0xAC, 0xE0 | static_cast<int>((value & 0x03) << 1), 0x00, 0x00);
        break;
    case 6:
        send_instruction(0xAC, 0xE0, 0x00, 0xC0 | static_cast<int>(value & 0x3F));
        break;
    default:
        unsupported("write_pm: Usupported type\n");
    }
    wait_write();
}

int read_lock() {
    if (chip().prog_type != 6) unsupported("write_pm: Usupported type\n");
    return send_instruction(0x58, 0x00, 0x00, 0x00);
}

void write_fuse(uint32_t number, uint32_t value) {
    if (chip().prog_type != 6) unsupported("write_fuse: Usupported type\n");
    send_instruction(0xAC, 0xA0 | fuse_bit(number), 0x00, static_cast<int>(value & 0xFF));
    wait_write();
}

int read_fuse(uint32_t number) {
    if (chip().prog_type != 6) unsupported("write_fuse: Usupported type\n");
    return send_instruction(0x50 | fuse_bit(number), fuse_bit(number), 0x00, 0x00);
}

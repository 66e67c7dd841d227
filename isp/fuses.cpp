// Fuse and lock bytes: one instruction each, in the form the part's row names.
#include "isp/fuses.h"

#include "core/status.h"
#include "isp/enable.h"
#include "isp/run.h"
#include "isp/waits.h"

namespace {
// Fuse and lock writes are self-timed, and the chip ignores instructions
// until they are done.
void wait_write(run_state &run) {
    wait_ready(run, done_after(run, part_times(run).fuse_us));
}

[[noreturn]] void unsupported(const char *text) {
    throw run_error{exit_not_enabled, text};
}

int fuse_bit(uint32_t number) {
    return static_cast<int>((number & 1) << 3);
}
} // namespace

void write_lock(run_state &run, uint32_t value) {
    switch (run.chip().lock_write) {
    case lock_form::at90s:
        send_instruction(run, 0xAC, 0xE0 | static_cast<int>((value & 0x03) << 1), 0x00, 0x00);
        break;
    case lock_form::mega:
        send_instruction(run, 0xAC, 0xE0, 0x00, 0xC0 | static_cast<int>(value & 0x3F));
        break;
    case lock_form::no_lock:
        unsupported("write_pm: Usupported type\n");
    }
    wait_write(run);
}

int read_lock(run_state &run) {
    if (run.chip().lock_read != lock_form::mega) unsupported("write_pm: Usupported type\n");
    return send_instruction(run, 0x58, 0x00, 0x00, 0x00);
}

void write_fuse(run_state &run, uint32_t number, uint32_t value) {
    if (run.chip().fuses == fuse_set::no_fuses) unsupported("write_fuse: Usupported type\n");
    send_instruction(run, 0xAC, 0xA0 | fuse_bit(number), 0x00, static_cast<int>(value & 0xFF));
    wait_write(run);
}

int read_fuse(run_state &run, uint32_t number) {
    if (run.chip().fuses == fuse_set::no_fuses) unsupported("write_fuse: Usupported type\n");
    return send_instruction(run, 0x50 | fuse_bit(number), fuse_bit(number), 0x00, 0x00);
}

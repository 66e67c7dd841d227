// Fuse and lock bytes: one instruction each, in the form the part's row names.
#include "isp/fuses.h"

#include <cstdio>
#include <string>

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

// The byte a fuse number names: 2 the extended byte where the part has one,
// otherwise only the lowest bit counts, even the low and odd the high byte.
fuse_byte addressed(const chip_desc &part, uint32_t number) {
    if (part.fuses == fuse_set::low_high_ext && number == 2) return fuse_byte::ext;
    return number & 1 ? fuse_byte::high : fuse_byte::low;
}

const char *byte_name(fuse_byte byte) {
    return byte == fuse_byte::low ? "low" : byte == fuse_byte::high ? "high" : "extended";
}

// Programming RSTDISBL or DWEN takes the RESET pin away from serial
// programming; only high-voltage programming brings the chip back.
void refuse_lockout(const run_state &run, fuse_byte byte, int value) {
    if (run.allow_isp_lockout) return;
    const chip_desc &part = run.chip();
    const struct {
        const char *name;
        fuse_bit bit;
    } guarded[] = {{"RSTDISBL", part.rstdisbl}, {"DWEN", part.dwen}};
    std::string programmed;
    for (const auto &[name, bit] : guarded) {
        if (bit.byte != byte || (value >> bit.bit & 1)) continue;
        char text[64];
        snprintf(text, sizeof text, "%s%s (%s fuse bit %d)", programmed.empty() ? "" : " and ",
                 name, byte_name(byte), bit.bit);
        programmed += text;
    }
    if (programmed.empty()) return;
    char head[48];
    snprintf(head, sizeof head, "write_fuse: refused: 0x%02X would program ", value);
    throw run_error{exit_not_enabled,
                    head + programmed +
                        " and end serial programming; TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n"};
}
} // namespace

void write_lock(run_state &run, uint32_t value) {
    switch (run.chip().lock_write) {
    case lock_form::at90s:
        send_instruction(run, 0xAC, 0xE0 | static_cast<int>((value & 0x03) << 1), 0x00, 0x00,
                         reply::echo);
        break;
    case lock_form::mega:
        send_instruction(run, 0xAC, 0xE0, 0x00, 0xC0 | static_cast<int>(value & 0x3F), reply::echo);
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

// Write: AC A0 (low), A8 (high) or A4 (extended), 00, value.
void write_fuse(run_state &run, uint32_t number, uint32_t value) {
    if (run.chip().fuses == fuse_set::no_fuses) unsupported("write_fuse: Usupported type\n");
    const fuse_byte byte = addressed(run.chip(), number);
    const int v = static_cast<int>(value & 0xFF);
    refuse_lockout(run, byte, v);
    const int b2 = byte == fuse_byte::low ? 0xA0 : byte == fuse_byte::high ? 0xA8 : 0xA4;
    send_instruction(run, 0xAC, b2, 0x00, v, reply::echo);
    wait_write(run);
}

// Read: 50 00 (low), 58 08 (high) or 50 08 (extended), 00, 00.
int read_fuse(run_state &run, uint32_t number) {
    if (run.chip().fuses == fuse_set::no_fuses) unsupported("write_fuse: Usupported type\n");
    const fuse_byte byte = addressed(run.chip(), number);
    return send_instruction(run, byte == fuse_byte::high ? 0x58 : 0x50,
                            byte == fuse_byte::low ? 0x00 : 0x08, 0x00, 0x00);
}

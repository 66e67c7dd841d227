// Fuse and lock bytes: one instruction each, in the form the part's row names,
// and a read-back after each write.
#include "isp/fuses.h"

#include <cstdio>
#include <string>

#include "isp/enable.h"
#include "isp/session.h"
#include "isp/waits.h"

namespace {
// Fuse and lock writes are self-timed, and the chip ignores instructions
// until they are done.
void wait_write(run_state &run) {
    wait_ready(run, done_after(run, part_times(run).fuse_us));
}

run_error unsupported(const char *text) {
    return run_error{exit_not_enabled, text};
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

uint8_t implemented(const chip_desc &part, fuse_byte byte) {
    return byte == fuse_byte::low    ? part.low_bits
           : byte == fuse_byte::high ? part.high_bits
                                     : part.ext_bits;
}

// The guarded bits this value programs in the byte the number names on
// `part`, as "RSTDISBL (high fuse bit 7)"; `whose` follows the bit position.
std::string programmed_guards(const chip_desc &part, uint32_t number, int value,
                              const std::string &whose) {
    const fuse_byte byte = addressed(part, number);
    const struct {
        const char *name;
        fuse_bit bit;
    } guarded[] = {{"RSTDISBL", part.rstdisbl}, {"DWEN", part.dwen}};
    std::string programmed;
    for (const auto &[name, bit] : guarded) {
        if (bit.byte != byte || (value >> bit.bit & 1)) continue;
        char text[64];
        snprintf(text, sizeof text, "%s%s (%s fuse bit %d%s)", programmed.empty() ? "" : " and ",
                 name, byte_name(byte), bit.bit, whose.c_str());
        programmed += text;
    }
    return programmed;
}

// Programming RSTDISBL or DWEN takes the RESET pin away from serial
// programming; only high-voltage programming brings the chip back. A forced
// type does not change the chip on the cable, so its bits count too.
std::optional<run_error> lockout_refusal(const run_state &run, uint32_t number, int value) {
    if (run.allow_isp_lockout) return std::nullopt;
    std::string programmed = programmed_guards(run.chip(), number, value, "");
    if (run.detected && run.detected != run.part && run.detected->fuses != fuse_set::no_fuses) {
        const std::string detected = programmed_guards(
            *run.detected, number, value, std::string(" of the detected ") + run.detected->name);
        if (!detected.empty()) programmed += (programmed.empty() ? "" : " and ") + detected;
    }
    if (programmed.empty()) return std::nullopt;
    char head[48];
    snprintf(head, sizeof head, "write_fuse: refused: 0x%02X would program ", value);
    return run_error{exit_not_enabled,
                     head + programmed +
                         " and end serial programming; TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n"};
}

void refuse(const std::optional<run_error> &refusal) {
    if (refusal) throw *refusal;
}

// A write confirmed as a verify is: a line naming the bits that read back
// otherwise, and the run ends as not verified.
void confirm(run_state &run, const std::string &what, int written, int back, uint8_t bits) {
    const int differ = (written ^ back) & bits;
    if (!differ) return;
    char line[160];
    snprintf(line, sizeof line,
             "Verify: %s reads back 0x%02X, not 0x%02X: bits 0x%02X did not take\n", what.c_str(),
             back, written, differ);
    fputs(line, stdout);
    run.write_failed = true;
}
} // namespace

std::optional<run_error> lock_write_refusal(const run_state &run) {
    if (run.chip().lock_write == lock_form::no_lock)
        return unsupported("write_pm: Usupported type\n");
    return std::nullopt;
}

std::optional<run_error> lock_read_refusal(const run_state &run) {
    if (run.chip().lock_read != lock_form::mega) return unsupported("write_pm: Usupported type\n");
    return std::nullopt;
}

std::optional<run_error> fuse_read_refusal(const run_state &run) {
    if (run.chip().fuses == fuse_set::no_fuses) return unsupported("write_fuse: Usupported type\n");
    return std::nullopt;
}

std::optional<run_error> fuse_write_refusal(const run_state &run, uint32_t number, uint32_t value) {
    if (auto refusal = fuse_read_refusal(run)) return refusal;
    return lockout_refusal(run, number, static_cast<int>(value & 0xFF));
}

// Lock bits only go from 1 to 0 outside an erase, so a value that would
// unprogram one does not read back either.
void write_lock(run_state &run, uint32_t value) {
    refuse(lock_write_refusal(run));
    int sent = 0;
    if (run.chip().lock_write == lock_form::at90s) {
        send_instruction(run, 0xAC, 0xE0 | static_cast<int>((value & 0x03) << 1), 0x00, 0x00,
                         reply::echo);
    } else {
        sent = 0xC0 | static_cast<int>(value & 0x3F);
        send_instruction(run, 0xAC, 0xE0, 0x00, sent, reply::echo);
    }
    wait_write(run);
    // The older parts have no instruction that reads the lock bits.
    if (run.chip().lock_read == lock_form::mega)
        confirm(run, "the lock byte", sent, read_lock(run), run.chip().lock_bits);
}

int read_lock(run_state &run) {
    refuse(lock_read_refusal(run));
    return send_instruction(run, 0x58, 0x00, 0x00, 0x00);
}

// Write: AC A0 (low), A8 (high) or A4 (extended), 00, value.
void write_fuse(run_state &run, uint32_t number, uint32_t value) {
    refuse(fuse_write_refusal(run, number, value));
    const fuse_byte byte = addressed(run.chip(), number);
    const int v = static_cast<int>(value & 0xFF);
    const int b2 = byte == fuse_byte::low ? 0xA0 : byte == fuse_byte::high ? 0xA8 : 0xA4;
    send_instruction(run, 0xAC, b2, 0x00, v, reply::echo);
    wait_write(run);
    confirm(run, std::string("the ") + byte_name(byte) + " fuse", v, read_fuse(run, number),
            implemented(run.chip(), byte));
}

// Read: 50 00 (low), 58 08 (high) or 50 08 (extended), 00, 00.
int read_fuse(run_state &run, uint32_t number) {
    refuse(fuse_read_refusal(run));
    const fuse_byte byte = addressed(run.chip(), number);
    return send_instruction(run, byte == fuse_byte::high ? 0x58 : 0x50,
                            byte == fuse_byte::low ? 0x00 : 0x08, 0x00, 0x00);
}

// The programming session: into serial programming mode and out of it,
// every instruction, the extended address byte, and the erase.
#include "isp/enable.h"

#include <cstdio>
#include <string>

#include "core/status.h"
#include "isp/flash.h"
#include "isp/session.h"
#include "isp/waits.h"
#include "port/lines.h"

// Only the third byte's answer tells anything: the echo of 0x53.
int prog_enable(run_state &run) {
    return static_cast<int>(spi_frame(run.lpt, 0xAC530000, 0x0000FF00) >> 8);
}

namespace {
int read_signature_byte(port &p, int n) {
    return static_cast<int>(spi_frame(p, 0x30000000 | (n & 0xFF) << 8, 0xFF));
}

// A part that answers nothing during Programming Enable shows that it took it
// by answering with its signature. Read raw: a part out of step echoes nothing
// to check, and one not yet enabled ignores the read. `first` is what the
// first signature read answered.
bool silent_part_enabled(port &p, uint8_t &first) {
    first = static_cast<uint8_t>(read_signature_byte(p, 0));
    for (const chip_desc &row : chip_table()) {
        if (row.enable_echo || row.signature[0] != first) continue;
        if (read_signature_byte(p, 1) == row.signature[1] &&
            read_signature_byte(p, 2) == row.signature[2])
            return true;
    }
    return false;
}
// What the bits read during the failed attempts tell, as a hint line; ""
// where they point at no cause. `ones` has a bit set where any byte read had
// it, `zeros` where any byte read lacked it.
std::string enable_hint(const run_state &run, uint8_t ones, uint8_t zeros) {
    char text[200];
    if (zeros == 0)
        return "Hint: MISO stayed high at every bit read, so nothing answered: check the cable's "
               "MISO wire and the target's power; a part with RSTDISBL or DWEN programmed no "
               "longer enters serial programming\n";
    if (run.target_hz > default_target_hz) {
        snprintf(text, sizeof text,
                 "Hint: TOLMEKO_TARGET_HZ=%u is above the 1 MHz most parts run at from the "
                 "factory; a target clocked slower loses SCK edges: give its clock, or unset it\n",
                 static_cast<unsigned>(run.target_hz));
        return text;
    }
    const char slow[] = "a target clocked below 1 MHz needs TOLMEKO_TARGET_HZ set to its clock, "
                        "e.g. TOLMEKO_TARGET_HZ=128000\n";
    if (ones == 0) {
        if (run.target_hz == default_target_hz)
            return std::string("Hint: MISO stayed low at every bit read: check the cable's MISO "
                               "wire; ") +
                   slow;
        snprintf(text, sizeof text,
                 "Hint: MISO stayed low at every bit read: check the cable's MISO wire, and that "
                 "the target runs at TOLMEKO_TARGET_HZ=%u or faster\n",
                 static_cast<unsigned>(run.target_hz));
        return text;
    }
    // Answers that are not the echo: out of step, as a target slower than the
    // SCK timing leaves it; below 1 MHz set on purpose nothing tells why.
    if (run.target_hz == default_target_hz) return std::string("Hint: ") + slow;
    return "";
}
} // namespace

// The datasheets' power-up sequence with SCK low: a RESET pulse of at least
// two target clock cycles, then 20 ms before the first Programming Enable.
constexpr uint64_t reset_to_enable_ns = 20000000;

// One RESET pulse, then up to 65 attempts with one SCK pulse between attempts
// to shift a chip that is out of step back into it.
void start_seq(run_state &run, int status) {
    port &p = run.lpt;
    int attempts = 0;
    set_reset(p, 0);
    set_sck(p, 0);
    set_mosi(p, 0);
    set_reset(p, 0);
    set_reset(p, 1);
    port_wait(p, p.sck_phase);
    set_reset(p, 0);
    port_wait(p, reset_to_enable_ns);
    uint8_t ones = 0, zeros = 0;
    for (;;) {
        int echo = prog_enable(run);
        uint8_t first = 0;
        if (echo == 0x53 || silent_part_enabled(p, first)) {
            run.session.released = false;
            run.session.extended_sent = -1;
            return;
        }
        ones = static_cast<uint8_t>(ones | echo | first);
        zeros = static_cast<uint8_t>(zeros | ~echo | ~first);
        if (attempts == 64) {
            char text[80];
            snprintf(text, sizeof text,
                     "start_seq: Device programming interface not enabled (%02X)\n", echo);
            throw run_error{status, text + enable_hint(run, ones, zeros)};
        }
        set_sck(p, 1);
        set_sck(p, 0);
        ++attempts;
    }
}

// The erase is self-timed on the chip: wait the part's erase time. A
// signature read then shows the chip is still there and in programming mode,
// as the erase itself cannot. An erase clears the lock bits, which a locked
// chip's flash cannot show, and the flash: the lock byte where the part reads
// one and the first flash word are read back.
void chip_erase(run_state &run) {
    send_instruction(run, 0xAC, 0x80, 0x00, 0x00, reply::echo);
    wait_ready(run, done_after(run, part_times(run).erase_us));
    send_instruction(run, 0x30, 0x00, 0x00, 0x00, reply::echo);
    // Without a part there are no lock bits or flash size to read back by.
    if (!run.part) return;
    const chip_desc &part = run.chip();
    char line[120] = "";
    if (part.lock_read == lock_form::mega) {
        const int lock = send_instruction(run, 0x58, 0x00, 0x00, 0x00);
        if (~lock & part.lock_bits)
            snprintf(line, sizeof line,
                     "Verify: the lock byte reads back 0x%02X after the erase: bits 0x%02X did not "
                     "clear\n",
                     lock, ~lock & part.lock_bits);
    }
    for (uint32_t addr = 0; addr < 2 && !*line; ++addr)
        if (const int back = read_pm(run, addr); back != 0xFF)
            snprintf(line, sizeof line,
                     "Verify: flash byte 0x%X reads back 0x%02X after the erase, not 0xFF\n", addr,
                     back);
    if (!*line) return;
    fputs(line, stdout);
    run.write_failed = true;
}

namespace {
// During the instruction the chip sends byte 1 back in byte 2's place and
// byte 2 in byte 3's; the answer comes in byte 4's.
constexpr uint32_t echo_bits = 0x00FFFF00, answer_bits = 0x000000FF;

uint32_t highest_bit(uint32_t bits) {
    uint32_t bit = 0x80;
    while (bit && !(bits & bit)) bit >>= 1;
    return bit;
}

// Two bits of byte 1's echo, one the chip sends high and one low: enough to
// see a MISO that no longer follows the chip (a pulled cable, a stuck line, a
// chip that stopped echoing) at the cost of two reads, not sixteen.
uint32_t glance_bits(int b1) {
    return (highest_bit(b1 & 0xFF) | highest_bit(~b1 & 0xFF)) << 16;
}

uint32_t frame_of(int b1, int b2, int b3, int b4) {
    return static_cast<uint32_t>((b1 & 0xFF) << 24 | (b2 & 0xFF) << 16 | (b3 & 0xFF) << 8 |
                                 (b4 & 0xFF));
}

bool echoed(uint32_t out, uint32_t in, uint32_t listen) {
    const uint32_t checked = listen & echo_bits;
    return (in & checked) == (out >> 8 & checked);
}
} // namespace

// In programming mode the chip echoes byte 1 during byte 2 and byte 2 during
// byte 3. No instruction begins with 0x00 or 0xFF, so a pulled cable, lost
// power, a stuck MISO or a chip that dropped out of programming mode shows
// here, whatever the answer byte holds. Nothing it answers can be trusted any
// more: the run ends, and a read-out being written goes with it. An answer
// whose glance at the echo failed is asked for once more with the whole echo
// read: a read changes nothing on the chip, and the text then shows what the
// chip sent.
int send_instruction(run_state &run, int b1, int b2, int b3, int b4, reply wanted) {
    if (run.session.released) start_seq(run, exit_not_enabled);
    port &p = run.lpt;
    const uint32_t out = frame_of(b1, b2, b3, b4);
    uint32_t listen = wanted == reply::answer ? glance_bits(b1) | answer_bits
                      : wanted == reply::echo ? echo_bits
                                              : 0;
    uint32_t in = spi_frame(p, out, listen);
    if (!echoed(out, in, listen) && wanted == reply::answer) {
        listen = echo_bits | answer_bits;
        in = spi_frame(p, out, listen);
    }
    if (!echoed(out, in, listen)) {
        char text[120];
        snprintf(text, sizeof text,
                 "Chip not answering: %02X %02X %02X %02X echoed %02X %02X"
                 " (cable, power or programming mode lost)\n",
                 b1 & 0xFF, b2 & 0xFF, b3 & 0xFF, b4 & 0xFF, in >> 16 & 0xFF, in >> 8 & 0xFF);
        throw run_error{exit_failure, text};
    }
    return static_cast<int>(in & answer_bits);
}

void leave_programming(run_state &run) {
    port &p = run.lpt;
    set_reset(p, 1);
    set_reset(p, 0);
    set_reset(p, 1);
    run.session.released = true;
}

// The chip keeps the byte until it is sent again or programming mode is
// entered anew, so it is sent only when it changes. A released chip clears it
// when the next instruction brings it back.
void load_extended_address(run_state &run, uint32_t word_addr) {
    if (!extended_address(run.chip())) return;
    const int ext = static_cast<int>(word_addr >> 16 & 0xFF);
    if (ext == run.session.extended_sent && !run.session.released) return;
    send_instruction(run, 0x4D, 0x00, ext, 0x00, reply::echo);
    run.session.extended_sent = ext;
}

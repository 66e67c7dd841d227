// The simulated parallel port, ByteBlaster-style cable and AVR chip, modelled
// at the level of the lines and driven one port access at a time.
//
// Port: data 0x378 (bit 0 SCK, bit 1 RESET, bit 6 MOSI, bit 7 loopback drive),
// status 0x379 (bit 7 = MISO inverted, bit 5 = loopback sense, bits 3 and 4
// always set, the rest 0), control 0x37A. Simulated time is accesses times
// access-ns plus the waits a backend asks for with wait_ns. The chip samples
// MOSI on a rising SCK edge as MOSI was before that access (it needs set-up
// time) and changes MISO on a falling edge. An undriven MISO (RESET high)
// floats high.
//
// Timing: with a target clock set, the chip sees an SCK level only once it has
// lasted 2 clock cycles (3 at 12 MHz and above), as its input synchroniser
// does; a shorter high or low phase is lost with both its edges, and the edge
// ending a long enough phase is seen that much after the line changed. After
// RESET falls the chip sees no SCK edge for startup-us; its MISO floats.
//
// Serial state: a RESET falling edge with SCK low arms the chip startup-us
// later, unless a programmed RSTDISBL or DWEN fuse gave the RESET pin another
// use; it then loses sync-offset bits before its first 32-bit frame. Until
// Programming Enable (AC 53 xx xx) is received in step the chip ignores every
// other instruction, and echoes only a frame that starts with AC (so an
// out-of-step attempt never shows 53 in byte 3); a part with silent_enable
// (AT90S1200) leaves MISO undriven until the enable has arrived. Once enabled
// it echoes byte 1 during byte 2, byte 2 during byte 3, and answers (reads) or
// echoes byte 3 during byte 4. A program that sends 32 bits per attempt and
// one extra SCK pulse between attempts is in step at attempt K+1 for
// sync-offset=K; an extra SCK pulse once enabled puts the chip out of step for
// good. RESET high leaves programming mode.
//
// Page-mode parts: flash word addresses are the Load Extended Address byte
// (4D 00 ext 00, parts above 64 K words; cleared on entering programming mode)
// above bytes 2 and 3; page loads take their position from the low address
// bits, page writes their page from the rest. EEPROM pages (C1 00 addr data,
// C2 hi lo 00) write only the loaded bytes, in one write time.
//
// While a self-timed write runs every read answers the model's polling values,
// the first for the first half of the write and the second after, an EEPROM
// read those of the EEPROM (Poll RDY/BSY 0xF0, where the part has it, answers
// the busy flag) and every
// write, load, erase, fuse and lock instruction is ignored.
//
// Trace (TOLMEKO_TRACE=FILE): every complete frame the armed, powered chip
// received is appended as one line, bytes sent then bytes the program saw on
// MISO, e.g. "AC 53 00 00 -> 00 AC 53 00\n".
#pragma once
#include "sim/chip.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace sim {

constexpr uint16_t data_port = 0x378, status_port = 0x379, control_port = 0x37A;
constexpr uint8_t sck_bit = 0x01, reset_bit = 0x02, mosi_bit = 0x40, loop_out_bit = 0x80;
constexpr uint8_t miso_status_bit = 0x80, loop_in_bit = 0x20;

class board {
  public:
    explicit board(chip c);
    board(const board &) = delete;
    board &operator=(const board &) = delete;

    void write(uint16_t port, uint8_t value) {
        tick();
        if (port == data_port) {
            uint8_t changed = value ^ data_;
            data_ = value;
            if ((changed & (sck_bit | reset_bit)) && powered_) {
                uint8_t old = data_ ^ changed;
                if (changed & reset_bit) reset_changed(old);
                if (changed & sck_bit) {
                    sck_line_ = data_ & sck_bit;
                    sck_changed_ = now_;
                    if (sck_line_) mosi_at_rise_ = old & mosi_bit;
                    schedule();
                }
                if (now_ >= next_due_) settle();
            }
        } else if (port == control_port) {
            control_ = value;
        }
    }

    uint8_t read(uint16_t port) {
        tick();
        if (port == status_port) return status();
        if (port == data_port) return data_;
        if (port == control_port) return control_;
        return 0xFF;
    }

    // Appends frames to path; false when it cannot be opened.
    bool trace_to(const std::string &path);

    chip &state() { return chip_; }
    const chip &state() const { return chip_; }
    uint64_t accesses() const { return count_; }
    // Simulated time in nanoseconds since the board was made.
    uint64_t now_ns() const { return now_; }
    // Lets simulated time pass with the lines as they are, without an access.
    void wait_ns(uint64_t ns) {
        now_ += ns;
        if (now_ >= next_due_) settle();
    }
    bool programming() const { return enabled_; }
    bool busy() const { return now_ < busy_until_; }

  private:
    static constexpr uint64_t never = UINT64_MAX;

    void tick() {
        now_ += chip_.fault.access_ns;
        if (now_ >= next_due_) settle();
        if (++count_ >= next_event_) events();
    }
    uint8_t status() const {
        if (cable_ == cable_state::ok)
            return 0x18 | ((data_ >> 2) & loop_in_bit) | (miso_line() ? 0 : miso_status_bit);
        // Absent: nothing drives the status pins, they float high. Unpowered:
        // the cable's buffer pulls them low.
        return cable_ == cable_state::absent ? 0x38 : 0x98;
    }
    bool miso_line() const { return force_miso_ >= 0 ? force_miso_ != 0 : (!driving_ || miso_); }

    void events();
    void reset_changed(uint8_t old);
    void settle();
    void schedule() {
        uint64_t edge_at = sck_line_ != sck_seen_ ? sck_changed_ + min_phase_ns_ : never;
        next_due_ = std::min(arm_at_, edge_at);
    }
    void schedule_arm();
    void arm();
    void leave();
    void rising(bool mosi);
    void falling();
    void byte_done();
    uint8_t busy_read(poll_values values) const;
    uint8_t answer(uint8_t b0, uint8_t b1, uint8_t b2) const;
    void execute(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
    void finish();
    void start_busy(uint32_t us);
    void program_flash(uint32_t addr, uint8_t value);
    uint8_t fuse(uint8_t which) const;
    bool programmed(fuse_bit bit) const { return bit.fuse && !(fuse(bit.fuse) & bit.mask); }
    void write_fuse(uint8_t which, uint8_t value);
    void write_eeprom_page(uint32_t addr);
    void erase();
    bool prog_locked() const { return !(chip_.lock & 0x01); }
    bool verify_locked() const { return !(chip_.lock & 0x03); }

    chip chip_;
    uint8_t data_ = reset_bit; // RESET is pulled up until the program drives it
    uint8_t control_ = 0;
    cable_state cable_;
    bool powered_;
    int8_t force_miso_ = -1; // -1: the chip's line, else stuck at 0 or 1
    uint64_t count_ = 0;
    uint64_t next_event_ = never;
    uint64_t now_ = 0;
    uint64_t busy_from_ = 0, busy_until_ = 0;

    // What the chip's input synchroniser has made of the lines.
    uint64_t min_phase_ns_ = 0, startup_ns_ = 0;
    uint64_t at_ = 0;           // when the chip acts on what it is acting on now
    uint64_t next_due_ = never; // the next of arm_at_ and the pending SCK edge
    uint64_t arm_at_ = never;   // end of the start-up after a RESET pulse
    uint64_t sck_changed_ = 0;  // when the SCK line last changed
    bool sck_line_ = false, sck_seen_ = false, mosi_at_rise_ = false;

    bool armed_ = false, enabled_ = false, driving_ = false, miso_ = false, lost_ = false;
    uint8_t skip_ = 0, bit_ = 0, out_ = 0;
    uint32_t in_ = 0, seen_ = 0;
    std::string page_;          // page buffer, low byte first
    uint8_t ext_ = 0;           // Load Extended Address byte
    uint8_t eeprom_page_[8]{};  // EEPROM page buffer
    uint8_t eeprom_loaded_ = 0; // which of its bytes were loaded
    std::unique_ptr<FILE, int (*)(FILE *)> trace_{nullptr, &std::fclose};
};

} // namespace sim

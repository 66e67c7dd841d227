// The simulated parallel port, cable and AVR chip, modelled at the level of
// the lines and driven one port access at a time.
//
// Port: data 0x378, status 0x379, control 0x37A, the pins inverted as a PC
// port's are (STROBE, AUTOFD and SELECTIN on control, BUSY on status). The
// cable (sim/cable_models.h, the chip's `wiring`) joins pins to the chip's
// RESET, SCK, MOSI and MISO, inverting those it inverts, through its buffer
// where it has one: the chip's lines are connected only while the cable is
// plugged in, every buffer pin is low and every vcc pin high; unconnected,
// RESET is pulled up, SCK and MOSI are low and MISO's pin floats high. The
// chip is powered while the cable is plugged in, `cable=unpowered` is not set
// and every vcc pin is high. A status pin nothing drives reads high; without
// power the buffer's outputs (MISO, buffered loopbacks) read low; a wire
// loopback follows its out pin whenever the cable is plugged in. Powered up
// with RESET and SCK low, the chip starts as after a RESET pulse.
//
// Simulated time is accesses times access-ns plus the waits a backend asks
// for with wait_ns, plus clock-read-ns for each read of the clock through
// read_clock. The chip samples MOSI on a rising SCK edge as MOSI was before
// that access, and changes MISO on a falling edge. An undriven MISO (RESET
// high) floats high.
//
// Timing: with a target clock set, the chip sees an SCK level only once it has
// lasted 2 clock cycles (3 at 12 MHz and above), as its input synchroniser
// does; a shorter high or low phase is lost with both its edges, and the edge
// ending a long enough phase is seen that much after the line changed. MOSI
// must stand for a clock cycle before a rising edge, or the chip takes its
// level before that change, and hold for 2 cycles after it, or the chip takes
// the new level. After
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
#include "sim/cable_models.h"
#include "sim/chip.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace sim {

class board {
  public:
    explicit board(chip c);
    board(const board &) = delete;
    board &operator=(const board &) = delete;

    void write(uint16_t port, uint8_t value) {
        tick();
        if (port != data_port && port != control_port) return;
        uint8_t &reg = port == data_port ? data_ : control_;
        const uint8_t moved = reg ^ value;
        reg = value;
        // Most writes change only RESET, SCK or MOSI, or nothing the cable uses.
        if (moved & (port == data_port ? power_data_ : power_control_))
            rewire();
        else if (connected_)
            relines(powered_);
    }

    uint8_t read(uint16_t port) {
        tick();
        if (port == status_port) return noisy(status());
        if (port == data_port) return data_;
        if (port == control_port) return control_;
        return 0xFF;
    }

    // Appends frames to path; false when it cannot be opened.
    bool trace_to(const std::string &path);
    // Every frame reached the trace file.
    bool trace_written() const { return !trace_failed_; }

    chip &state() { return chip_; }
    const chip &state() const { return chip_; }
    uint64_t accesses() const { return count_; }
    // Simulated time in nanoseconds since the board was made, as the tests
    // observe it.
    uint64_t now_ns() const { return now_; }
    // The program's read of the same clock, which costs it clock-read-ns
    // first, as a PC's does.
    uint64_t read_clock() {
        ++clock_reads_;
        wait_ns(chip_.fault.clock_read_ns);
        return now_;
    }
    uint64_t clock_reads() const { return clock_reads_; }
    // Lets simulated time pass with the lines as they are, without an access.
    void wait_ns(uint64_t ns) {
        now_ += ns;
        if (now_ >= next_due_) settle();
    }
    bool programming() const { return enabled_; }
    // An output pin's level, 1 to 17 but the status pins.
    bool pin_high(uint8_t pin) const { return level(port_line(pin, false)); }
    // The cable passes the programmer's lines to the chip.
    bool lines_connected() const { return connected_; }
    // The chip is powered and its RESET pin driven low.
    bool reset_held() const { return powered_ && connected_ && !(lines_ & line_reset); }
    bool busy() const { return now_ < busy_until_; }

  private:
    static constexpr uint64_t never = UINT64_MAX;

    void tick() {
        now_ += chip_.fault.access_ns;
        if (now_ >= next_due_) settle();
        if (++count_ >= next_event_) events();
    }
    // A line as a register bit: the chip's level is the bit, inverted where
    // the port or the cable inverts it.
    struct line_bit {
        uint8_t reg = 0; // 0 data, 1 status, 2 control
        uint8_t mask = 0;
        bool inverted = false;
    };
    // Pins the buffer or the supply need at one level, as register bits.
    struct levels_needed {
        uint8_t data_mask = 0, data_bits = 0, control_mask = 0, control_bits = 0;
        bool met(uint8_t data, uint8_t control) const {
            return (data & data_mask) == data_bits && (control & control_mask) == control_bits;
        }
    };
    struct status_loop {
        uint8_t in_mask = 0;
        loop_type type = loop_type::high;
        line_bit out;
    };
    static constexpr uint8_t line_sck = 0x01, line_reset = 0x02, line_mosi = 0x04;

    static line_bit port_line(uint8_t pin, bool cable_inverts);
    bool level(const line_bit &l) const {
        const uint8_t reg = l.reg == 2 ? control_ : data_;
        return ((reg & l.mask) != 0) != l.inverted;
    }
    void wire_cable();
    // The chip's lines after a register write, and what the chip makes of a
    // change of them.
    void rewire() {
        const bool was_powered = powered_, vcc = vcc_on_.met(data_, control_);
        connected_ = cable_ != cable_state::absent && vcc && buffer_on_.met(data_, control_);
        powered_ = vcc && cable_ == cable_state::ok;
        if (loops_[0].in_mask) {
            const uint32_t key = static_cast<uint32_t>(
                (data_ & loop_data_) | (control_ & loop_control_) << 8 | connected_ << 16 |
                powered_ << 17 | (cable_ == cable_state::absent) << 18);
            if (key != loops_key_) {
                loops_key_ = key;
                loop_pins_ = loop_levels();
            }
        }
        relines(was_powered);
    }
    // The chip's lines from the registers, and what the chip makes of a
    // change of them or of its power.
    void relines(bool was_powered) {
        uint8_t lines = line_reset; // pulled up while unconnected
        if (connected_)
            lines =
                static_cast<uint8_t>((level(reset_) ? line_reset : 0) |
                                     (level(sck_) ? line_sck : 0) | (level(mosi_) ? line_mosi : 0));
        if (lines == lines_ && powered_ == was_powered) return;
        const uint8_t changed = lines ^ lines_, old = lines_;
        lines_ = lines;
        if (!powered_) {
            if (was_powered) leave();
            return;
        }
        // Powered up with RESET and SCK low, the chip starts as after a pulse.
        if (!was_powered) {
            sck_line_ = sck_seen_ = lines & line_sck;
            if (!(lines & (line_reset | line_sck))) schedule_arm();
        } else {
            if (changed & line_mosi) mosi_changed(old);
            if (changed & line_reset) reset_changed(old);
            if (changed & line_sck) {
                sck_line_ = lines_ & line_sck;
                sck_changed_ = now_;
                if (sck_line_)
                    mosi_at_rise_ =
                        now_ - mosi_since_ < setup_ns_ ? mosi_before_ : (old & line_mosi) != 0;
                schedule();
            }
        }
        if (now_ >= next_due_) settle();
    }
    uint8_t status() const {
        uint8_t pins = loop_pins_;
        if (cable_ != cable_state::absent) {
            const bool high = powered_ && (!connected_ || miso_line() != miso_pin_.inverted);
            pins = static_cast<uint8_t>(high ? pins | miso_pin_.mask : pins & ~miso_pin_.mask);
        }
        return pins ^ 0x80; // the port inverts BUSY
    }
    // The status pins but MISO, from the loopbacks; every other pin floats
    // high, as all do without a cable.
    uint8_t loop_levels() const {
        uint8_t pins = 0xF8;
        if (cable_ == cable_state::absent) return pins;
        for (const status_loop &l : loops_) {
            if (!l.in_mask) break;
            bool high = true;
            switch (l.type) {
            case loop_type::buffered:
                high = powered_ && (!connected_ || level(l.out));
                break;
            case loop_type::wire:
                high = level(l.out);
                break;
            case loop_type::ground:
                high = false;
                break;
            case loop_type::high:
                break;
            }
            pins = static_cast<uint8_t>(high ? pins | l.in_mask : pins & ~l.in_mask);
        }
        return pins;
    }
    bool miso_line() const { return force_miso_ >= 0 ? force_miso_ != 0 : (!driving_ || miso_); }
    // The status as a noisy cable hands it over: MISO now and then inverted.
    uint8_t noisy(uint8_t s) {
        if (!chip_.fault.miso_noise_ppm) return s;
        // xorshift64*: the same flips for the same seed on every platform.
        noise_ ^= noise_ >> 12;
        noise_ ^= noise_ << 25;
        noise_ ^= noise_ >> 27;
        const uint64_t draw = (noise_ * 0x2545F4914F6CDD1Dull) >> 11;
        return draw % 1000000 < chip_.fault.miso_noise_ppm
                   ? static_cast<uint8_t>(s ^ miso_status_bit)
                   : s;
    }

    // MOSI held too briefly after a rising edge: the chip takes the new level.
    void mosi_changed(uint8_t old_lines) {
        const bool before = (old_lines & line_mosi) != 0;
        if (sck_line_ && now_ - sck_changed_ < hold_ns_) mosi_at_rise_ = !before;
        mosi_before_ = before;
        mosi_since_ = now_;
    }
    void events();
    void reset_changed(uint8_t old_lines);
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
    uint8_t data_ = 0, control_ = 0;
    line_bit reset_, sck_, mosi_, miso_pin_;
    levels_needed buffer_on_, vcc_on_;
    status_loop loops_[3];
    uint8_t loop_data_ = 0, loop_control_ = 0; // the loopbacks' out pins
    // The bits whose change may change the power, the buffer or a loopback.
    uint8_t power_data_ = 0, power_control_ = 0;
    uint32_t loops_key_ = UINT32_MAX; // what loop_pins_ was worked out for
    uint8_t loop_pins_ = 0xF8;
    uint8_t lines_ = line_reset; // the chip's RESET, SCK and MOSI as it sees them
    bool connected_ = false;
    cable_state cable_;
    bool powered_ = false;
    int8_t force_miso_ = -1; // -1: the chip's line, else stuck at 0 or 1
    uint64_t count_ = 0, clock_reads_ = 0;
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
    // MOSI's set-up before a rising edge and hold after it: 1 and 2 target
    // cycles; when it last changed, and its level before.
    uint64_t setup_ns_ = 0, hold_ns_ = 0, mosi_since_ = 0;
    bool mosi_before_ = false;

    bool armed_ = false, enabled_ = false, driving_ = false, miso_ = false, lost_ = false;
    uint8_t skip_ = 0, bit_ = 0, out_ = 0;
    uint32_t in_ = 0, seen_ = 0;
    std::string page_;          // page buffer, low byte first
    uint8_t ext_ = 0;           // Load Extended Address byte
    uint8_t eeprom_page_[8]{};  // EEPROM page buffer
    uint8_t eeprom_loaded_ = 0; // which of its bytes were loaded
    std::unique_ptr<FILE, int (*)(FILE *)> trace_{nullptr, &std::fclose};
    bool trace_failed_ = false;
    uint64_t noise_ = 1;
};

} // namespace sim

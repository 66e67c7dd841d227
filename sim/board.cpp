// The chip's serial state machine and instruction decoding, bit by bit.
#include "sim/board.h"

#include <algorithm>

namespace sim {

namespace {
// Simulates a chip's serial programming interface behind a parallel-port cable, from pin levels to
// memory contents. wire_cable turns the cable model into register bits, and settle replays what
// has fallen due, calling arm, rising or falling. rising collects bits and passes full bytes to
// byte_done, which picks the byte that falling shifts out next and, after the fourth, calls finish
// to run the instruction. Reads are answered before the fourth byte, while writes act after it and
// open a busy period that later instructions run into. Busy periods are measured on at_, the time
// of the event being replayed.
bool has(const std::vector<uint32_t> &cells, uint32_t addr) {
    return std::binary_search(cells.begin(), cells.end(), addr);
}

// Oscillator calibration bytes of the ATmega parts.
constexpr uint8_t calibration[4] = {0xA3, 0xA6, 0xA9, 0xAC};
} // namespace

namespace {
// Pins 1 to 17 of the PC port as register bits: the register (0 data, 1
// status, 2 control), the bit, and whether the port inverts the pin.
struct port_pin {
    uint8_t reg, mask;
    bool inverted;
};
// Indexed by pin number. Entry 0 has an empty mask, so pin 0 stands for an unconnected line.
constexpr port_pin port_pins[18] = {
    {0, 0x00, false}, {2, 0x01, true},  {0, 0x01, false}, {0, 0x02, false}, {0, 0x04, false},
    {0, 0x08, false}, {0, 0x10, false}, {0, 0x20, false}, {0, 0x40, false}, {0, 0x80, false},
    {1, 0x40, false}, {1, 0x80, true},  {1, 0x20, false}, {1, 0x10, false}, {2, 0x02, true},
    {1, 0x08, false}, {2, 0x04, false}, {2, 0x08, true},
};
} // namespace

board::line_bit board::port_line(uint8_t pin, bool cable_inverts) {
    const port_pin p = pin < 18 ? port_pins[pin] : port_pins[0];
    // Two inversions cancel: pin 1, inverted by the port, comes out as not inverted when the cable
    // inverts it too.
    return {p.reg, p.mask, p.inverted != cable_inverts};
}

// The cable's wiring as register bits; the status pins' levels are kept
// before the port's inversion of BUSY.
void board::wire_cable() {
    const cable_model &m = *chip_.wiring;
    reset_ = port_line(m.reset.pin, m.reset.inverted);
    sck_ = port_line(m.sck.pin, m.sck.inverted);
    mosi_ = port_line(m.mosi.pin, m.mosi.inverted);
    miso_pin_ = {1, port_pins[m.miso.pin].mask, m.miso.inverted};
    auto need = [](levels_needed &n, uint8_t pin, bool high) {
        const line_bit l = port_line(pin, false);
        uint8_t &mask = l.reg == 2 ? n.control_mask : n.data_mask;
        uint8_t &bits = l.reg == 2 ? n.control_bits : n.data_bits;
        mask |= l.mask;
        // The bit is set when the register must hold 1 for the wanted level. Pin 14 is inverted,
        // so holding it low takes a 1 in control bit 0x02, while pin 1 held high takes a 0.
        if (high != l.inverted) bits |= l.mask;
    };
    for (uint8_t pin : m.buffers)
        if (pin) need(buffer_on_, pin, false);
    for (uint8_t pin : m.vcc)
        if (pin) need(vcc_on_, pin, true);
    int n = 0;
    for (const cable_loop &l : m.loops)
        if (l.in) {
            loops_[n++] = {port_pins[l.in].mask, l.type, port_line(l.out, false)};
            const line_bit out = port_line(l.out, false);
            (out.reg == 2 ? loop_control_ : loop_data_) |= out.mask;
        }
    // These masks together cover the output bits that the loop-backs, the buffer enables or the
    // supply depend on.
    power_data_ = loop_data_ | buffer_on_.data_mask | vcc_on_.data_mask;
    power_control_ = loop_control_ | buffer_on_.control_mask | vcc_on_.control_mask;
}

// The body reads chip_, not c, because c has been moved from.
board::board(chip c) : chip_(std::move(c)), cable_(chip_.fault.cable) {
    wire_cable();
    rewire();
    if (chip_.fault.miso == miso_state::high) force_miso_ = 1;
    if (chip_.fault.miso == miso_state::low) force_miso_ = 0;
    page_.assign(chip_.type->page_words * 2u, '\xFF');
    const faults &f = chip_.fault;
    // A time of 0 means the event is not planned, so it must not enter the minimum.
    for (uint64_t at : {f.unplug_at, f.miso_stuck_at, f.reset_glitch_at})
        if (at) next_event_ = std::min(next_event_, at);
    // The datasheets' minimum SCK high and low phase, rounded up to a nanosecond.
    uint64_t cycles = f.clock_hz >= 12000000 ? 3 : 2;
    // Adding clock_hz - 1 rounds the division up: 16 MHz takes 3 cycles, 187.5 ns, and gives 188.
    // A clock of 0 gives no minimum and avoids dividing by zero.
    min_phase_ns_ = f.clock_hz ? (cycles * 1000000000 + f.clock_hz - 1) / f.clock_hz : 0;
    setup_ns_ = f.clock_hz ? (1000000000 + f.clock_hz - 1) / f.clock_hz : 0;
    hold_ns_ = 2 * setup_ns_;
    startup_ns_ = uint64_t{f.startup_us} * 1000;
    noise_ = f.noise_seed ? f.noise_seed : 1; // xorshift never leaves 0
}

bool board::trace_to(const std::string &path) {
    trace_.reset(std::fopen(path.c_str(), "ab")); // LF line ends on every platform
    return trace_ != nullptr;
}

void board::events() {
    const faults &f = chip_.fault;
    uint64_t n = count_;
    // The test on cable_ makes the unplugging happen once, though the count stays past unplug_at.
    if (f.unplug_at && n >= f.unplug_at && cable_ != cable_state::absent) {
        cable_ = cable_state::absent;
        rewire();
    }
    if (f.miso_stuck_at && n >= f.miso_stuck_at) force_miso_ = 0;
    // Needs the exact count, unlike the two tests above, so the glitch cannot repeat. It acts like
    // a short RESET pulse: programming mode is lost, and the chip arms again only if SCK is low.
    if (f.reset_glitch_at == n && powered_ && !(lines_ & line_reset)) {
        leave();
        if (!(lines_ & line_sck)) schedule_arm();
    }
    // Rebuilt from the events still ahead, so those just handled drop out.
    next_event_ = never;
    for (uint64_t at : {f.unplug_at, f.reset_glitch_at})
        if (at > n) next_event_ = std::min(next_event_, at);
    if (f.miso_stuck_at > n) next_event_ = std::min(next_event_, f.miso_stuck_at);
    if (now_ >= next_due_) settle();
}

void board::reset_changed(uint8_t old_lines) {
    if (lines_ & line_reset)
        leave();
    else if (!(old_lines & line_sck)) // a RESET pulse arms the chip only with SCK low
        schedule_arm();
}

void board::schedule_arm() {
    // Not at all once a fuse gave the RESET pin another use.
    const model &m = *chip_.type;
    if (programmed(m.rstdisbl) || programmed(m.dwen)) return;
    arm_at_ = now_ + startup_ns_;
    schedule();
}

// Everything the chip does until now, in time order: the end of its start-up
// and the SCK edge it sees once the line has held its level long enough.
void board::settle() {
    while (next_due_ <= now_) {
        // Effects are dated to the moment they fell due, not to now_, so a busy period starts at
        // its clock edge even if settle runs later.
        at_ = next_due_;
        if (arm_at_ == at_) {
            arm_at_ = never;
            arm();
        } else {
            // Followed even while the chip is not armed, so that arming does not find an old edge
            // still waiting.
            sck_seen_ = sck_line_;
            if (armed_) {
                if (sck_seen_)
                    rising(mosi_at_rise_);
                else
                    falling();
            }
        }
        schedule();
    }
}

void board::arm() {
    armed_ = true;
    // Each arming drops programming mode, so the host has to send the enable instruction again.
    enabled_ = false;
    driving_ = !chip_.type->silent_enable;
    miso_ = false;
    lost_ = false;
    // Makes the chip miss this many clocks, which leaves it out of step with the host by as many
    // bits.
    skip_ = chip_.fault.sync_offset;
    bit_ = 0;
    out_ = 0;
    in_ = seen_ = 0;
    ext_ = 0;
}

void board::leave() {
    armed_ = enabled_ = driving_ = false;
    arm_at_ = never;
    schedule();
    // Page data that was loaded but not written is lost. busy_until_ is left alone, so a write
    // already under way runs on.
    std::fill(page_.begin(), page_.end(), '\xFF');
    eeprom_loaded_ = 0;
}

void board::rising(bool mosi) {
    if (skip_) {
        --skip_;
        // Makes the next falling edge be ignored too, so the output does not shift for a clock the
        // chip missed.
        lost_ = true;
        return;
    }
    in_ = (in_ << 1) | (mosi ? 1u : 0u);
    // Keeps the level on the MISO line at each rise, which finish prints as the reply in the
    // trace.
    seen_ = (seen_ << 1) | (miso_line() ? 1u : 0u);
    if ((++bit_ & 7) == 0) byte_done();
}

void board::falling() {
    if (enabled_) driving_ = true; // a silent part starts after its enable
    if (lost_) {
        lost_ = false;
        return;
    }
    // The top bit goes out on the falling edge, so it is steady when the host samples at the next
    // rise.
    miso_ = out_ & 0x80;
    out_ = static_cast<uint8_t>(out_ << 1);
}

void board::byte_done() {
    uint8_t b = in_ & 0xFF;
    // Extracts the instruction's first byte at any byte boundary: at bit 24 the shift is 16,
    // leaving the top byte of the three received.
    uint8_t b0 = static_cast<uint8_t>(in_ >> (bit_ - 8));
    bool in_step = b0 == 0xAC && !chip_.fault.sync_never;
    switch (bit_) {
    case 8:
        out_ = (enabled_ || b == 0xAC) ? b : 0;
        break;
    case 16:
        // While AC 53 00 00 is sent, the 0x53 comes back during the third byte. A chip out of step
        // returns 0 there, which tells the host to resynchronise.
        out_ = (enabled_ || (in_step && b == 0x53)) ? b : 0;
        break;
    case 24:
        if (enabled_)
            out_ = answer(b0, static_cast<uint8_t>(in_ >> 8), b);
        else
            out_ = (in_step && ((in_ >> 8) & 0xFF) == 0x53) ? b : 0;
        break;
    default:
        finish();
        break;
    }
}

void board::finish() {
    uint8_t b[4] = {static_cast<uint8_t>(in_ >> 24), static_cast<uint8_t>(in_ >> 16),
                    static_cast<uint8_t>(in_ >> 8), static_cast<uint8_t>(in_)};
    if (trace_) {
        if (std::fprintf(trace_.get(), "%02X %02X %02X %02X -> %02X %02X %02X %02X\n", b[0], b[1],
                         b[2], b[3], seen_ >> 24, (seen_ >> 16) & 0xFF, (seen_ >> 8) & 0xFF,
                         seen_ & 0xFF) < 0 ||
            std::fflush(trace_.get()) != 0)
            trace_failed_ = true;
    }
    bit_ = 0;
    out_ = 0;
    if (enabled_)
        execute(b[0], b[1], b[2], b[3]);
    else if (b[0] == 0xAC && b[1] == 0x53 && !chip_.fault.sync_never)
        enabled_ = true;
}

uint8_t board::busy_read(poll_values values) const {
    // The first half of a busy period reads as erasing, the second as writing. The result counts
    // only while at_ is below busy_until_.
    return at_ - busy_from_ < (busy_until_ - busy_from_) / 2 ? values.erasing : values.writing;
}

uint8_t board::answer(uint8_t b0, uint8_t b1, uint8_t b2) const {
    const model &m = *chip_.type;
    bool polled = at_ < busy_until_;
    const uint8_t poll = busy_read(m.flash_poll);
    uint32_t addr = (static_cast<uint32_t>(b1) << 8) | b2;
    bool page = m.set == iset::mega_page;
    switch (b0) {
    case 0x20:
    case 0x28:
        if (polled) return poll;
        if (verify_locked()) return 0xFF;
        addr |= static_cast<uint32_t>(ext_) << 16;
        // The address counts words and wraps at the flash size, which must be a power of two. With
        // 8192 bytes the mask is 0x0FFF, so address 0x1001 is word 1: byte 2 for 0x20, byte 3 for
        // 0x28.
        return chip_.flash[(addr & (m.flash_bytes / 2 - 1)) * 2 + (b0 == 0x28)];
    case 0xA0:
        if (polled) return busy_read(m.eeprom_poll);
        if (verify_locked()) return 0xFF;
        return chip_.eeprom[addr & (m.eeprom_bytes - 1)];
    case 0x30:
        if (polled) return poll;
        if ((b2 & 3) == 3) return 0xFF;
        // A locked part that hides its signature returns the index instead: 0, 1, 2.
        return m.hides_signature && verify_locked() ? b2 & 3 : m.signature[b2 & 3];
    case 0x38:
        if (!page) break;
        return polled ? poll : calibration[b2 & 3];
    case 0x50:
        if (m.set == iset::mega_byte) return polled ? poll : chip_.fuse_low;
        if (page && b1 == 0x00) return polled ? poll : chip_.fuse_low;
        if (page && b1 == 0x08 && m.ext_used) return polled ? poll : chip_.fuse_ext;
        break;
    case 0x58:
        if (polled && m.set != iset::at90s) return poll;
        // Unused lock bits read as 1.
        if (page && b1 == 0x00) return chip_.lock | static_cast<uint8_t>(~m.lock_used);
        if (page && b1 == 0x08) return chip_.fuse_high;
        if (m.set == iset::mega_byte) return 0xF9 | ((chip_.lock & 0x03) << 1);
        // Lock bits 1 and 0 move to bits 7 and 6 above the fuses: lock 0xFE with fuses 0x3F reads
        // 0xBF.
        if (m.set == iset::at90s_fuses)
            return ((chip_.lock & 0x02) << 6) | ((chip_.lock & 0x01) << 6) |
                   (chip_.fuse_low & 0x3F);
        break;
    case 0xF0:
        if (m.rdy_bsy && b1 == 0x00) return polled ? 0xFF : 0xFE;
        break;
    }
    // Instructions with nothing to report return their third byte.
    return b2;
}

void board::start_busy(uint32_t us) {
    busy_from_ = at_;
    busy_until_ = at_ + static_cast<uint64_t>(us * 1000.0 * chip_.fault.slow);
}

void board::program_flash(uint32_t addr, uint8_t value) {
    // Programming can only clear bits: 0x0F written over 0xF0 leaves 0x00, and only an erase
    // brings ones back. The bad cell list must be sorted, since has() searches it by halving.
    if (!has(chip_.fault.bad_flash, addr)) chip_.flash[addr] &= value;
}

uint8_t board::fuse(uint8_t which) const {
    return which == 1 ? chip_.fuse_low : which == 2 ? chip_.fuse_high : chip_.fuse_ext;
}

void board::write_fuse(uint8_t which, uint8_t value) {
    const model &m = *chip_.type;
    // This bit is held at 0, the programmed state, whatever the host sends.
    if (m.spien.fuse == which) value &= static_cast<uint8_t>(~m.spien.mask);
    if (which == 1)
        chip_.fuse_low = value;
    else if (which == 2)
        chip_.fuse_high = value | static_cast<uint8_t>(~m.high_used);
    else
        chip_.fuse_ext = value | static_cast<uint8_t>(~m.ext_used);
    start_busy(m.fuse_us);
}

void board::write_eeprom_page(uint32_t addr) {
    const model &m = *chip_.type;
    // Wraps the address, then rounds it down to its page: with 512 bytes and pages of 4, 0x207
    // becomes 7 and then 4.
    uint32_t first = addr & (m.eeprom_bytes - 1) & ~(m.eeprom_page - 1u);
    // Only bytes loaded since the last write are stored; the others in the page keep their
    // contents.
    for (uint32_t i = 0; i < m.eeprom_page; ++i)
        if ((eeprom_loaded_ >> i) & 1 && !has(chip_.fault.bad_eeprom, first + i))
            chip_.eeprom[first + i] = eeprom_page_[i];
    eeprom_loaded_ = 0;
    start_busy(m.eeprom_us);
}

void board::erase() {
    const model &m = *chip_.type;
    std::fill(chip_.flash.begin(), chip_.flash.end(), 0xFF);
    if (!programmed(m.eesave)) std::fill(chip_.eeprom.begin(), chip_.eeprom.end(), 0xFF);
    // The lock opens only here, together with the loss of the flash contents.
    chip_.lock = 0xFF;
    std::fill(page_.begin(), page_.end(), '\xFF');
    eeprom_loaded_ = 0;
    start_busy(m.erase_us);
}

void board::execute(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    if (at_ < busy_until_) return; // not ready: the instruction is lost
    const model &m = *chip_.type;
    uint32_t addr = (static_cast<uint32_t>(b1) << 8) | b2;
    uint32_t words = m.flash_bytes / 2;
    bool page = m.set == iset::mega_page;
    switch (b0) {
    case 0x40:
    case 0x48:
        if (page) {
            // Loading the buffer starts no busy period and works on a locked part, as flash is
            // untouched until 0x4C.
            page_[(b2 & (m.page_words - 1)) * 2 + (b0 == 0x48)] = static_cast<char>(b3);
        } else if (!prog_locked()) {
            program_flash((addr & (words - 1)) * 2 + (b0 == 0x48), b3);
            start_busy(m.flash_us);
        }
        break;
    case 0x4C:
        if (!page || prog_locked()) break;
        {
            addr |= static_cast<uint32_t>(ext_) << 16;
            // Rounds down to the page's first word: with 64-word pages, word 0x75 gives 0x40,
            // which is byte 0x80.
            uint32_t first = addr & (words - 1) & ~(m.page_words - 1u);
            for (uint32_t i = 0; i < m.page_words * 2u; ++i)
                program_flash(first * 2 + i, static_cast<uint8_t>(page_[i]));
            // Words not loaded before the next page write stay 0xFF, which leaves the flash as it
            // is.
            std::fill(page_.begin(), page_.end(), '\xFF');
            start_busy(m.flash_us);
        }
        break;
    case 0x4D:
        // Stays in force for later flash reads and page writes until changed or the chip is armed
        // again.
        if (m.ext_addr && b1 == 0x00) ext_ = b2;
        break;
    case 0xC0:
        if (prog_locked()) break;
        addr &= m.eeprom_bytes - 1;
        if (!has(chip_.fault.bad_eeprom, addr)) chip_.eeprom[addr] = b3;
        start_busy(m.eeprom_us);
        break;
    case 0xC1:
        if (!m.eeprom_page || b1 != 0x00) break;
        eeprom_page_[b2 & (m.eeprom_page - 1)] = b3;
        eeprom_loaded_ |= static_cast<uint8_t>(1u << (b2 & (m.eeprom_page - 1)));
        break;
    case 0xC2:
        if (m.eeprom_page && !prog_locked()) write_eeprom_page(addr);
        break;
    case 0xAC:
        if ((b1 & 0xE0) == 0x80) {
            erase();
        } else if ((b1 & 0xE0) == 0xE0) {
            // Lock bits can only be programmed; an erase clears them.
            uint8_t value = page ? (b3 | static_cast<uint8_t>(~m.lock_used))
                                 : static_cast<uint8_t>(0xFC | ((b1 >> 1) & 0x03));
            // Tested ahead of prog_locked(), so a locked part can still be locked further. On
            // byte-wise parts bits 2 and 1 of b1 carry the lock bits: 0xFB gives 0xFD, clearing
            // lock bit 1.
            chip_.lock &= value;
            start_busy(m.fuse_us);
        } else if (prog_locked()) {
            // Fuses are locked along with the memories.
        } else if (page && b1 == 0xA0) {
            write_fuse(1, b3);
        } else if (page && b1 == 0xA8) {
            write_fuse(2, b3);
        } else if (page && b1 == 0xA4 && m.ext_used) {
            write_fuse(3, b3);
        } else if ((b1 & 0xE0) == 0xA0 && m.set == iset::at90s_fuses) {
            chip_.fuse_low = static_cast<uint8_t>((chip_.fuse_low & ~0x1F) | (b1 & 0x1F));
            start_busy(m.fuse_us);
        } else if ((b1 & 0xE0) == 0xA0 && m.set == iset::mega_byte) {
            // The new bits come from the instruction's second byte, and only bits 3, 1 and 0
            // change: 0xFF with b1 0xA2 becomes 0xF6.
            chip_.fuse_low = static_cast<uint8_t>((chip_.fuse_low & ~0x0B) | (b1 & 0x0B));
            start_busy(m.fuse_us);
        }
        break;
    }
}

} // namespace sim

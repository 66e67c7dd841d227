// A cable's lines on a PC parallel port: each line a bit of one of the three
// registers, with the port's own inversions handled here, once; and the
// cable's power, buffers, LEDs and loopbacks at the start and end of a run.
#include "port/cable.h"

#include <iterator>

namespace {
// Where a DB-25 pin sits in the registers, and whether the port's hardware
// inverts it (the bit is 1 when the pin is low).
struct port_bit {
    port_reg reg;
    uint8_t mask;
    bool inverted;
};

// Pins 1 to 17 of the DB-25; the rest are ground.
constexpr port_bit pins[] = {
    {data_reg, 0x00, false},    {control_reg, 0x01, true}, // 1 STROBE
    {data_reg, 0x01, false},    {data_reg, 0x02, false},   // 2, 3: D0, D1
    {data_reg, 0x04, false},    {data_reg, 0x08, false},   // 4, 5
    {data_reg, 0x10, false},    {data_reg, 0x20, false},   // 6, 7
    {data_reg, 0x40, false},    {data_reg, 0x80, false},   // 8, 9: D6, D7
    {status_reg, 0x40, false},  {status_reg, 0x80, true},  // 10 ACK, 11 BUSY
    {status_reg, 0x20, false},  {status_reg, 0x10, false}, // 12 PAPEROUT, 13 SELECT
    {control_reg, 0x02, true},  {status_reg, 0x08, false}, // 14 AUTOFD, 15 ERROR
    {control_reg, 0x04, false}, {control_reg, 0x08, true}, // 16 INIT, 17 SELECTIN
};

port_bit pin_bit(uint8_t pin) {
    return pin < std::size(pins) ? pins[pin] : pins[0];
}

// A line as the driver sets or reads it: the register bit and whether a high
// level at the target is a 0 there.
struct wired_line {
    port_reg reg = data_reg;
    uint8_t mask = 0;
    bool low_is_set = false;
};

wired_line wire(cable_pin p) {
    const port_bit b = pin_bit(p.pin);
    return {b.reg, b.mask, b.inverted != p.inverted};
}

// The ECP extended control register's mode bits, and PS/2 mode, in which the
// data register drives the pins as on a plain port.
constexpr uint8_t ecr_mode = 0xE0, ecr_ps2 = 0x20;
// Control bit 5 turns the data lines around on a bidirectional port.
constexpr uint8_t control_reverse = 0x20;

class port_cable : public line_driver {
  public:
    port_cable(std::unique_ptr<port_backend> b, const cable_row &c)
        : port_(std::move(b)), cable_(c) {
        lines_[reset_line] = wire(c.reset);
        lines_[sck_line] = wire(c.sck);
        lines_[mosi_line] = wire(c.mosi);
        miso_ = wire(c.miso);
        // Every line starts low, as the levels above the seam do.
        for (const wired_line &w : lines_) {
            set(w, false);
            (w.reg == control_reg ? control_lines_ : data_lines_) |= w.mask;
        }
        found_data_ = data_;
        found_control_ = control_;
    }

    void put(line_set lines, line_set levels) override {
        bool data = false, control = false;
        for (int l = 0; l < line_count; ++l) {
            if (!(lines & line_bit(static_cast<line_id>(l)))) continue;
            const wired_line &w = lines_[l];
            set(w, (levels >> l) & 1);
            (w.reg == control_reg ? control : data) = true;
        }
        if (data) outportb(*port_, data_reg, data_);
        if (control) outportb(*port_, control_reg, control_);
    }

    bool miso() override { return get(miso_); }
    uint64_t now_ns() override { return port_->now_ns(); }
    void wait_ns(uint64_t ns) override { port_->wait_ns(ns); }
    uint64_t clock_tick_ns() override { return port_->clock_tick_ns(); }

    // The port in a mode that drives the data lines, the cable powered and
    // its buffers and LEDs on, then its loopbacks.
    cable_check start() override {
        if (port_->ecr) {
            ecr_found_ = inportb(*port_, ecr_reg);
            ecr_saved_ = true;
            outportb(*port_, ecr_reg, static_cast<uint8_t>((ecr_found_ & ~ecr_mode) | ecr_ps2));
        }
        // A register read as found is written once at least, so the lines
        // and the direction bit take the run's levels at once.
        const bool found = restores();
        if (found) read_found();
        bool data = found, control = found;
        auto drive = [&](const cable_pin &p, bool high) {
            if (!p.pin) return;
            const wired_line w = wire(p);
            set(w, high);
            (w.reg == control_reg ? control : data) = true;
        };
        for (const cable_pin &p : cable_.buffers) drive(p, false);
        for (const cable_pin &p : cable_.vcc) drive(p, true);
        for (const cable_pin &p : cable_.leds) drive(p, true);
        if (control) outportb(*port_, control_reg, control_);
        if (data) outportb(*port_, data_reg, data_);
        return test();
    }

    std::string about() const override {
        return std::string(cable_.title) + " cannot be tested: the cable has no loopback";
    }

    // RESET released, unless held: a buffer switched off cuts it from the
    // target, a cable without one drives it high. Supply lines and LEDs go
    // back as they were found; held, the buffers and supply stay on.
    void finish(bool hold_reset) override {
        bool data = false, control = false;
        auto mark = [&](const wired_line &w) { (w.reg == control_reg ? control : data) = true; };
        const wired_line &reset = lines_[reset_line];
        if (hold_reset || !cable_.buffers[0].pin) {
            set(reset, !hold_reset);
            mark(reset);
        }
        for (const cable_pin &p : cable_.buffers) {
            if (!p.pin || hold_reset) continue;
            set(wire(p), true);
            mark(wire(p));
        }
        auto restore = [&](const cable_pin &p) {
            const wired_line w = wire(p);
            const uint8_t found = w.reg == control_reg ? found_control_ : found_data_;
            uint8_t &reg = shadow(w.reg);
            reg = static_cast<uint8_t>((reg & ~w.mask) | (found & w.mask));
            mark(w);
        };
        for (const cable_pin &p : cable_.vcc)
            if (p.pin && !hold_reset) restore(p);
        for (const cable_pin &p : cable_.leds)
            if (p.pin) restore(p);
        if (control) release_write(*port_, control_reg, control_);
        if (data) release_write(*port_, data_reg, data_);
        if (ecr_saved_) release_write(*port_, ecr_reg, ecr_found_);
        port_->close();
        close_fault = port_->close_fault;
    }

  private:
    uint8_t &shadow(port_reg r) { return r == control_reg ? control_ : data_; }
    void set(const wired_line &w, bool high) {
        uint8_t &reg = shadow(w.reg);
        reg = static_cast<uint8_t>(high != w.low_is_set ? reg | w.mask : reg & ~w.mask);
    }
    bool get(const wired_line &w) {
        return ((inportb(*port_, w.reg) & w.mask) != 0) != w.low_is_set;
    }

    // A cable with supply lines or LEDs puts them back at the end as found.
    bool restores() const { return cable_.vcc[0].pin || cable_.leds[0].pin; }
    // The registers as found, but for the lines the run has driven already
    // and the direction bit, which stays 0.
    void read_found() {
        found_data_ = inportb(*port_, data_reg);
        found_control_ = static_cast<uint8_t>(inportb(*port_, control_reg) & ~control_reverse);
        data_ = static_cast<uint8_t>((found_data_ & ~data_lines_) | (data_ & data_lines_));
        control_ =
            static_cast<uint8_t>((found_control_ & ~control_lines_) | (control_ & control_lines_));
    }

    // The loops the test needs: all of them, or any one where the row says
    // so. When the test fails and the cable has lines that answer whenever it
    // is plugged in, those tell a cable without target power from none.
    cable_check test() {
        bool tested = false, passed = !cable_.any_loop;
        for (const cable_loop &l : cable_.loops) {
            if (!l.in.pin || !l.test) continue;
            tested = true;
            const bool ok = answers(l);
            if (ok == cable_.any_loop) {
                passed = ok;
                break;
            }
        }
        if (!tested) return cable_check::untestable;
        if (passed) return cable_check::found;
        bool plugged = false;
        for (const cable_loop &l : cable_.loops) {
            if (!l.in.pin || l.test) continue;
            if (!answers(l)) return cable_check::absent;
            plugged = true;
        }
        return plugged ? cable_check::unpowered : cable_check::absent;
    }

    // A loopback's drive bypasses the shadow, which keeps the lines' levels.
    bool answers(const cable_loop &l) {
        const wired_line in = wire(l.in);
        if (l.answer != loop_answer::follows) return get(in) == (l.answer == loop_answer::high);
        const wired_line out = wire(l.out);
        uint8_t &reg = shadow(out.reg);
        const uint8_t lines = reg;
        set(out, true);
        outportb(*port_, out.reg, reg);
        const bool high = get(in);
        set(out, false);
        if (high) outportb(*port_, out.reg, reg);
        const bool follows = high && !get(in);
        reg = lines;
        return follows;
    }

    std::unique_ptr<port_backend> port_;
    const cable_row &cable_;
    wired_line lines_[line_count];
    wired_line miso_;
    uint8_t data_ = 0, control_ = 0;
    uint8_t data_lines_ = 0, control_lines_ = 0; // the bits of RESET, SCK and MOSI
    uint8_t found_data_ = 0, found_control_ = 0;
    uint8_t ecr_found_ = 0;
    bool ecr_saved_ = false;
};
} // namespace

std::unique_ptr<line_driver> cable_lines(std::unique_ptr<port_backend> backend,
                                         const cable_row &cable) {
    return std::make_unique<port_cable>(std::move(backend), cable);
}

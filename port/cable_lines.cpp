// A cable's lines on a PC parallel port: each line a bit of one of the three
// registers, with the port's own inversions handled here, once.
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

class port_cable : public line_driver {
  public:
    port_cable(std::unique_ptr<port_backend> b, const cable_row &c) : port_(std::move(b)) {
        lines_[reset_line] = wire(c.reset);
        lines_[sck_line] = wire(c.sck);
        lines_[mosi_line] = wire(c.mosi);
        miso_ = wire(c.miso);
        buffer_ = wire(c.buffer);
        loop_out_ = wire(c.loop_out);
        loop_in_ = wire(c.loop_in);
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

    // The buffer is enabled first; the loopback must follow its drive both
    // ways. The loopback writes bypass the shadow of the lines.
    cable_check start() override {
        set(buffer_, false);
        outportb(*port_, control_reg, control_);
        const uint8_t lines = data_;
        set(loop_out_, true);
        outportb(*port_, data_reg, data_);
        const bool high = get(loop_in_);
        set(loop_out_, false);
        if (high) outportb(*port_, data_reg, data_);
        const bool follows = high && !get(loop_in_);
        data_ = lines;
        return follows ? cable_check::found : cable_check::absent;
    }

    // The buffer off cuts the cable's drivers from the target.
    void finish(bool) override {
        set(buffer_, true);
        outportb(*port_, control_reg, control_);
        port_->close();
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

    std::unique_ptr<port_backend> port_;
    wired_line lines_[line_count];
    wired_line miso_, buffer_, loop_out_, loop_in_;
    uint8_t data_ = 0, control_ = 0;
};
} // namespace

std::unique_ptr<line_driver> cable_lines(std::unique_ptr<port_backend> backend,
                                         const cable_row &cable) {
    return std::make_unique<port_cable>(std::move(backend), cable);
}

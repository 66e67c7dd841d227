// Fresh chips and the named values of tolmeko-sim set and the chip file.
#include "sim/chip.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace sim {

chip fresh_chip(const model &m) {
    chip c;
    c.type = &m;
    c.flash.assign(m.flash_bytes, 0xFF);
    c.eeprom.assign(m.eeprom_bytes, 0xFF);
    c.fuse_low = m.fuse_low;
    c.fuse_high = m.fuse_high;
    c.fuse_ext = m.fuse_ext;
    return c;
}

std::string hex_byte(uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

namespace {
// Decimal, or hex with 0x.
bool parse_number(const std::string &s, uint64_t &out) {
    int base = 10;
    const char *first = s.data(), *last = s.data() + s.size();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, first += 2;
    if (first == last) return false;
    auto r = std::from_chars(first, last, out, base);
    return r.ec == std::errc() && r.ptr == last;
}

bool parse_byte(const std::string &s, uint8_t &out) {
    uint64_t v;
    if (!parse_number(s, v) || v > 0xFF) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

bool parse_cells(const std::string &s, uint32_t size, std::vector<uint32_t> &out) {
    out.clear();
    if (s.empty() || s == "none") return true;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(',', start);
        if (end == std::string::npos) end = s.size();
        uint64_t v;
        if (!parse_number(s.substr(start, end - start), v) || v >= size) return false;
        out.push_back(static_cast<uint32_t>(v));
        start = end + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

std::string cells_text(const std::vector<uint32_t> &cells) {
    std::string s;
    for (uint32_t a : cells) {
        if (!s.empty()) s += ',';
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", a);
        s += text;
    }
    return s;
}
} // namespace

bool set_value(chip &c, const std::string &name, const std::string &value, std::string &error) {
    faults &f = c.fault;
    uint64_t n = 0;
    auto bad = [&] {
        error = "bad value for " + name + ": " + value;
        return false;
    };
    if (name == "fuse-low") return parse_byte(value, c.fuse_low) || bad();
    if (name == "fuse-high") return parse_byte(value, c.fuse_high) || bad();
    if (name == "fuse-ext") return parse_byte(value, c.fuse_ext) || bad();
    if (name == "lock") return parse_byte(value, c.lock) || bad();
    if (name == "cable") {
        if (value == "ok")
            f.cable = cable_state::ok;
        else if (value == "absent")
            f.cable = cable_state::absent;
        else if (value == "unpowered")
            f.cable = cable_state::unpowered;
        else
            return bad();
        return true;
    }
    if (name == "cable-type") {
        const cable_model *m = find_cable_model(value);
        if (!m) return bad();
        c.wiring = m;
        return true;
    }
    if (name == "sync") {
        if (value != "ok" && value != "never") return bad();
        f.sync_never = value == "never";
        return true;
    }
    if (name == "sync-offset") {
        if (!parse_number(value, n) || n > 31) return bad();
        f.sync_offset = static_cast<uint8_t>(n);
        return true;
    }
    if (name == "miso") {
        if (value == "ok")
            f.miso = miso_state::ok;
        else if (value == "high")
            f.miso = miso_state::high;
        else if (value == "low")
            f.miso = miso_state::low;
        else
            return bad();
        return true;
    }
    if (name == "bad-flash") return parse_cells(value, c.type->flash_bytes, f.bad_flash) || bad();
    if (name == "bad-eeprom")
        return parse_cells(value, c.type->eeprom_bytes, f.bad_eeprom) || bad();
    if (name == "slow") {
        double v = 0;
        auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !(v > 0) || v > 1e6)
            return bad();
        f.slow = v;
        return true;
    }
    if (name == "access-ns") {
        if (!parse_number(value, n) || n == 0 || n > 1000000000) return bad();
        f.access_ns = static_cast<uint32_t>(n);
        return true;
    }
    if (name == "clock-read-ns") {
        if (!parse_number(value, n) || n > 1000000) return bad();
        f.clock_read_ns = static_cast<uint32_t>(n);
        return true;
    }
    if (name == "clock") {
        if (!parse_number(value, n) || n > 1000000000) return bad();
        f.clock_hz = static_cast<uint32_t>(n);
        return true;
    }
    if (name == "miso-noise") {
        if (!parse_number(value, n) || n > 1000000) return bad();
        f.miso_noise_ppm = static_cast<uint32_t>(n);
        return true;
    }
    if (name == "noise-seed") return parse_number(value, f.noise_seed) || bad();
    if (name == "startup-us") {
        if (!parse_number(value, n) || n > 10000000) return bad();
        f.startup_us = static_cast<uint32_t>(n);
        return true;
    }
    uint64_t *at = name == "unplug-at"         ? &f.unplug_at
                   : name == "miso-stuck-at"   ? &f.miso_stuck_at
                   : name == "reset-glitch-at" ? &f.reset_glitch_at
                                               : nullptr;
    if (at) return parse_number(value, *at) || bad();
    error = "unknown name " + name;
    return false;
}

std::vector<std::pair<std::string, std::string>> fault_values(const chip &c) {
    const faults &f = c.fault;
    std::vector<std::pair<std::string, std::string>> out;
    if (f.cable != cable_state::ok)
        out.emplace_back("cable", f.cable == cable_state::absent ? "absent" : "unpowered");
    if (c.wiring != &default_cable_model())
        out.emplace_back("cable-type", std::string(c.wiring->name));
    if (f.sync_never) out.emplace_back("sync", "never");
    if (f.sync_offset) out.emplace_back("sync-offset", std::to_string(f.sync_offset));
    if (f.miso != miso_state::ok)
        out.emplace_back("miso", f.miso == miso_state::high ? "high" : "low");
    if (!f.bad_flash.empty()) out.emplace_back("bad-flash", cells_text(f.bad_flash));
    if (!f.bad_eeprom.empty()) out.emplace_back("bad-eeprom", cells_text(f.bad_eeprom));
    if (f.slow != 1.0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", f.slow);
        out.emplace_back("slow", text);
    }
    if (f.access_ns != 1000) out.emplace_back("access-ns", std::to_string(f.access_ns));
    if (f.clock_read_ns != default_clock_read_ns)
        out.emplace_back("clock-read-ns", std::to_string(f.clock_read_ns));
    if (f.clock_hz != default_clock_hz) out.emplace_back("clock", std::to_string(f.clock_hz));
    if (f.startup_us != default_startup_us)
        out.emplace_back("startup-us", std::to_string(f.startup_us));
    if (f.unplug_at) out.emplace_back("unplug-at", std::to_string(f.unplug_at));
    if (f.miso_stuck_at) out.emplace_back("miso-stuck-at", std::to_string(f.miso_stuck_at));
    if (f.reset_glitch_at) out.emplace_back("reset-glitch-at", std::to_string(f.reset_glitch_at));
    if (f.miso_noise_ppm) out.emplace_back("miso-noise", std::to_string(f.miso_noise_ppm));
    if (f.noise_seed != 1) out.emplace_back("noise-seed", std::to_string(f.noise_seed));
    return out;
}

} // namespace sim

// Fresh chips and the named values of tolmeko-sim set and the chip file.
#include "sim/chip.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace sim {

// The chip keeps a pointer to the model, not a copy, so the model must outlive it. Memory starts
// as 0xFF, the erased state. The type must be set before any bad-flash or bad-eeprom value is
// parsed, because those are checked against its sizes.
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

// Two digits at least, so 10 gives "0x0A"; the longest result needs five bytes with its
// terminator.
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
    // The size test leaves a bare "0x" in base 10, where parsing stops at the x and fails. A
    // leading zero alone does not mean octal: "010" is ten.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, first += 2;
    if (first == last) return false;
    auto r = std::from_chars(first, last, out, base);
    // The whole string must be used, so "12x" fails, and a value beyond 64 bits fails through ec.
    // from_chars takes no leading blank or plus sign, and no minus sign for an unsigned type.
    return r.ec == std::errc() && r.ptr == last;
}

// Parses into a wide variable first, so that "256" is refused rather than wrapped to 0, and out is
// written only on success.
bool parse_byte(const std::string &s, uint8_t &out) {
    uint64_t v;
    if (!parse_number(s, v) || v > 0xFF) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Turns a list such as "16,3,0x10" into the sorted cells 3, 16. An empty string or "none" gives no
// cells, which is how a list set earlier is cleared.
bool parse_cells(const std::string &s, uint32_t size, std::vector<uint32_t> &out) {
    out.clear();
    if (s.empty() || s == "none") return true;
    size_t start = 0;
    // The bound includes the size itself so that a trailing comma is refused: for "5," the second
    // round starts at 2, takes an empty piece and fails to parse it. After a last piece start is
    // size + 1, which ends the loop.
    while (start <= s.size()) {
        size_t end = s.find(',', start);
        if (end == std::string::npos) end = s.size();
        uint64_t v;
        // Being below the 32-bit size also makes the narrowing cast below lossless.
        if (!parse_number(s.substr(start, end - start), v) || v >= size) return false;
        out.push_back(static_cast<uint32_t>(v));
        start = end + 1;
    }
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Writes the form parse_cells reads: cells 3 and 16 become "0x3,0x10", with no comma at either
// end. An empty list gives an empty string, which parse_cells also accepts.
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

namespace {
// Every 64-bit number is accepted, because an access number has no natural upper limit; 0 is a
// valid value too.
bool set_at(uint64_t &at, const std::string &v) {
    return parse_number(v, at);
}

// One of a few words, each standing for a value.
template <typename T, size_t N>
bool set_word(T &to, const std::string &v, const std::pair<const char *, T> (&words)[N]) {
    // The comparison is exact, case included, and the target keeps its value when no word matches.
    for (const auto &[word, value] : words)
        if (v == word) {
            to = value;
            return true;
        }
    return false;
}

// Each row holds a name, the range as text, an explanation and a function that checks the value
// and stores it. The range text is not what enforces the limits, so a changed limit has to be
// changed in both places. A fault's name also appears in fault_values, and the two must agree for
// a saved value to be read back.
const setting setting_rows[] = {
    {"fuse-low", "0 to 255", "the low fuse byte as the chip holds it",
     [](chip &c, const std::string &v) { return parse_byte(v, c.fuse_low); }},
    {"fuse-high", "0 to 255", "the high fuse byte",
     [](chip &c, const std::string &v) { return parse_byte(v, c.fuse_high); }},
    {"fuse-ext", "0 to 255", "the extended fuse byte",
     [](chip &c, const std::string &v) { return parse_byte(v, c.fuse_ext); }},
    {"lock", "0 to 255", "the lock byte",
     [](chip &c, const std::string &v) { return parse_byte(v, c.lock); }},
    {"cable", "ok, absent, unpowered", "no cable, or a cable without power: the loopback fails",
     [](chip &c, const std::string &v) {
         return set_word(c.fault.cable, v,
                         {std::pair{"ok", cable_state::ok},
                          std::pair{"absent", cable_state::absent},
                          std::pair{"unpowered", cable_state::unpowered}});
     }},
    {"cable-type", "a cable's name, as TOLMEKO_CABLE takes it (default byteblaster)",
     "the simulated cable's wiring: its pins, loopbacks, buffer and supply lines",
     [](chip &c, const std::string &v) {
         // The pointer is stored only once the lookup succeeds, so an unknown name leaves the
         // present wiring in place.
         const cable_model *m = find_cable_model(v);
         if (!m) return false;
         c.wiring = m;
         return true;
     }},
    {"sync", "ok, never", "never: the chip never enters programming mode",
     [](chip &c, const std::string &v) {
         return set_word(c.fault.sync_never, v, {std::pair{"ok", false}, std::pair{"never", true}});
     }},
    {"sync-offset", "0 to 31", "bits the chip loses after each RESET pulse, so it is out of step",
     [](chip &c, const std::string &v) {
         uint64_t n = 0;
         // A frame is 32 bits, so losing 32 would drop one whole frame and leave the chip in step
         // again; 31 is the largest offset that differs from the smaller ones.
         if (!parse_number(v, n) || n > 31) return false;
         c.fault.sync_offset = static_cast<uint8_t>(n);
         return true;
     }},
    {"miso", "ok, high, low", "MISO stuck at one level",
     [](chip &c, const std::string &v) {
         return set_word(c.fault.miso, v,
                         {std::pair{"ok", miso_state::ok}, std::pair{"high", miso_state::high},
                          std::pair{"low", miso_state::low}});
     }},
    {"bad-flash", "byte addresses, comma-separated, or none", "flash cells that never program",
     [](chip &c, const std::string &v) {
         // The limit is the size of this chip's own model, so the same address can be valid for
         // one part and refused for another.
         return parse_cells(v, c.type->flash_bytes, c.fault.bad_flash);
     }},
    {"bad-eeprom", "byte addresses, comma-separated, or none", "EEPROM cells that never program",
     [](chip &c, const std::string &v) {
         return parse_cells(v, c.type->eeprom_bytes, c.fault.bad_eeprom);
     }},
    {"slow", "above 0, at most 1000000", "self-timed writes take that many times as long",
     [](chip &c, const std::string &v) {
         double n = 0;
         auto r = std::from_chars(v.data(), v.data() + v.size(), n);
         // Written as !(n > 0) because from_chars accepts "nan", for which n <= 0 would be false
         // and let it through; "inf" is caught by the upper limit. Fractions are allowed, so 0.5
         // halves the write times.
         if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !(n > 0) || n > 1e6)
             return false;
         c.fault.slow = n;
         return true;
     }},
    {"access-ns", "1 to 1000000000", "the duration of one port access (default 1000)",
     [](chip &c, const std::string &v) {
         uint64_t n = 0;
         // Zero is refused because each port access moves simulated time on by this amount, and at
         // 0 a program that only polls the port would see no time pass. The upper limit fits in 32
         // bits.
         if (!parse_number(v, n) || n == 0 || n > 1000000000) return false;
         c.fault.access_ns = static_cast<uint32_t>(n);
         return true;
     }},
    {"clock-read-ns", "0 to 1000000 (default 50)",
     "what each read of the simulator's clock costs the program",
     [](chip &c, const std::string &v) {
         uint64_t n = 0;
         // Zero is allowed here, unlike for access-ns: the clock read then costs nothing.
         if (!parse_number(v, n) || n > 1000000) return false;
         c.fault.clock_read_ns = static_cast<uint32_t>(n);
         return true;
     }},
    {"clock", "0 to 1000000000", "the target's clock in Hz (default 1000000; 0 checks no phase)",
     [](chip &c, const std::string &v) {
         uint64_t n = 0;
         if (!parse_number(v, n) || n > 1000000000) return false;
         c.fault.clock_hz = static_cast<uint32_t>(n);
         return true;
     }},
    {"miso-noise", "0 to 1000000 (parts per million)",
     "a noisy cable: each status read inverts MISO with that chance",
     [](chip &c, const std::string &v) {
         uint64_t n = 0;
         // The board flips MISO when a draw modulo 1000000 is below this value, so 0 never flips
         // and 1000000 flips on every status read.
         if (!parse_number(v, n) || n > 1000000) return false;
         c.fault.miso_noise_ppm = static_cast<uint32_t>(n);
         return true;
     }},
    {"noise-seed", "a number (default 1)",
     "starts the noise's sequence: the same seed gives the same flips",
     [](chip &c, const std::string &v) { return parse_number(v, c.fault.noise_seed); }},
    {"startup-us", "0 to 10000000",
     "after RESET falls no Programming Enable for that long (default 20000)",
     [](chip &c, const std::string &v) {
         uint64_t n = 0;
         if (!parse_number(v, n) || n > 10000000) return false;
         c.fault.startup_us = static_cast<uint32_t>(n);
         return true;
     }},
    {"unplug-at", "a port access number (1 the first, 0 never)",
     "the cable is pulled at that access",
     [](chip &c, const std::string &v) { return set_at(c.fault.unplug_at, v); }},
    {"miso-stuck-at", "a port access number", "MISO sticks low from that access on",
     [](chip &c, const std::string &v) { return set_at(c.fault.miso_stuck_at, v); }},
    {"reset-glitch-at", "a port access number",
     "a RESET glitch at that access ends programming mode",
     [](chip &c, const std::string &v) { return set_at(c.fault.reset_glitch_at, v); }},
};
} // namespace

// Exposes the same rows set_value searches, so a listing made from them matches the names
// accepted.
std::span<const setting> settings() {
    return setting_rows;
}

// Looks the name up by exact match and lets the row's function judge the value. error is written
// only on failure and keeps its old text on success, so the result is what tells them apart.
bool set_value(chip &c, const std::string &name, const std::string &value, std::string &error) {
    for (const setting &row : setting_rows) {
        if (name != row.name) continue;
        if (row.set(c, value)) return true;
        error = "bad value for " + name + ": " + value;
        return false;
    }
    error = "unknown name " + name;
    return false;
}

// Lists only what differs from the defaults, in the names and forms set_value takes, so that
// setting each pair on a fresh chip of the same model restores the faults and the cable. Fuses,
// lock and memory are not included. A new fault setting needs its own line here, or it is lost on
// the way.
std::vector<std::pair<std::string, std::string>> fault_values(const chip &c) {
    const faults &f = c.fault;
    std::vector<std::pair<std::string, std::string>> out;
    if (f.cable != cable_state::ok)
        out.emplace_back("cable", f.cable == cable_state::absent ? "absent" : "unpowered");
    // Comparing addresses is enough, since find_cable_model and default_cable_model both point
    // into the one table.
    if (c.wiring != &default_cable_model())
        out.emplace_back("cable-type", std::string(c.wiring->name));
    if (f.sync_never) out.emplace_back("sync", "never");
    if (f.sync_offset) out.emplace_back("sync-offset", std::to_string(f.sync_offset));
    if (f.miso != miso_state::ok)
        out.emplace_back("miso", f.miso == miso_state::high ? "high" : "low");
    if (!f.bad_flash.empty()) out.emplace_back("bad-flash", cells_text(f.bad_flash));
    if (!f.bad_eeprom.empty()) out.emplace_back("bad-eeprom", cells_text(f.bad_eeprom));
    if (f.slow != 1.0) {
        // Seventeen significant digits are enough to read back exactly the same double, which
        // to_string's six decimals are not: 0.0000001 would become 0.000000 and then be refused.
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", f.slow);
        out.emplace_back("slow", text);
    }
    if (f.access_ns != 1000) out.emplace_back("access-ns", std::to_string(f.access_ns));
    if (f.clock_read_ns != default_clock_read_ns)
        out.emplace_back("clock-read-ns", std::to_string(f.clock_read_ns));
    // Compared with the default rather than with 0, because 0 is a setting of its own that turns
    // the phase check off and has to be written out.
    if (f.clock_hz != default_clock_hz) out.emplace_back("clock", std::to_string(f.clock_hz));
    if (f.startup_us != default_startup_us)
        out.emplace_back("startup-us", std::to_string(f.startup_us));
    // For the three access numbers 0 is the unset state, so leaving it out loses nothing.
    if (f.unplug_at) out.emplace_back("unplug-at", std::to_string(f.unplug_at));
    if (f.miso_stuck_at) out.emplace_back("miso-stuck-at", std::to_string(f.miso_stuck_at));
    if (f.reset_glitch_at) out.emplace_back("reset-glitch-at", std::to_string(f.reset_glitch_at));
    if (f.miso_noise_ppm) out.emplace_back("miso-noise", std::to_string(f.miso_noise_ppm));
    if (f.noise_seed != 1) out.emplace_back("noise-seed", std::to_string(f.noise_seed));
    return out;
}

} // namespace sim

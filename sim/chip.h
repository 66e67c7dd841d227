// What a simulated chip keeps between runs: its model, memories, fuses, lock
// bits and the faults it was given, plus reading and setting them by name.
#pragma once
#include "sim/cable_models.h"
#include "sim/model.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sim {

enum class cable_state : uint8_t { ok, absent, unpowered };

// The chip's timing when a chip file does not set it: the 1 MHz most parts
// leave the factory with, and the datasheets' 20 ms from RESET to Programming
// Enable.
constexpr uint32_t default_clock_hz = 1000000;
constexpr uint32_t default_startup_us = 20000;
constexpr uint32_t default_clock_read_ns = 50;

enum class miso_state : uint8_t { ok, high, low };

struct faults {
    cable_state cable = cable_state::ok;
    bool sync_never = false;
    uint8_t sync_offset = 0; // bits the chip loses after each RESET pulse
    miso_state miso = miso_state::ok;
    std::vector<uint32_t> bad_flash, bad_eeprom; // byte cells that never program
    double slow = 1.0;
    uint32_t access_ns = 1000;
    // What one read of the clock costs the program: a PC's takes 20 to 50 ns.
    uint32_t clock_read_ns = default_clock_read_ns;
    // Target clock: SCK phases shorter than 2 of its cycles (3 at 12 MHz and
    // above) are lost; 0 checks none.
    uint32_t clock_hz = default_clock_hz;
    // After RESET falls the chip ignores SCK (and so Programming Enable) this long.
    uint32_t startup_us = default_startup_us;
    // Port accesses of the run, 1 = the first; 0 = never.
    uint64_t unplug_at = 0, miso_stuck_at = 0, reset_glitch_at = 0;
    // A noisy cable: each status read inverts MISO with this chance in a
    // million, drawn from a sequence that noise_seed starts.
    uint32_t miso_noise_ppm = 0;
    uint64_t noise_seed = 1;
};

struct chip {
    const model *type = &default_model();
    // The cable between the port and the chip (tolmeko-sim set cable-type=NAME).
    const cable_model *wiring = &default_cable_model();
    std::vector<uint8_t> flash, eeprom;
    uint8_t fuse_low = 0xFF, fuse_high = 0xFF, fuse_ext = 0xFF, lock = 0xFF;
    faults fault;
};

// An erased chip with factory fuses and no faults.
chip fresh_chip(const model &m);

// A value tolmeko-sim set names: what it takes and does, as its help says,
// and the setter, false for a value it does not take.
struct setting {
    const char *name;
    const char *values;
    const char *does;
    bool (*set)(chip &c, const std::string &value);
};
// Every name set_value knows, in the order the help lists them.
std::span<const setting> settings();

// Sets a fault, fuse or lock by its tolmeko-sim name; false with a reason
// for an unknown name or a bad value.
bool set_value(chip &c, const std::string &name, const std::string &value, std::string &error);
// The faults that differ from a healthy chip, as name and value.
std::vector<std::pair<std::string, std::string>> fault_values(const chip &c);

std::string hex_byte(uint8_t v); // "0xE1"

} // namespace sim

// The parts as the tests know them, written apart from the catalogue: every
// test that loops over parts takes them from here.
#pragma once
#include <cstdint>
#include <string_view>

struct test_part {
    const char *name;     // as T and tolmeko-sim name it
    const char *detected; // as "Detected chip:" prints it
    uint8_t signature[3];
    uint32_t flash, eeprom; // bytes
    uint32_t page_words;    // 0: byte mode or no flash writes
    bool flash_write;       // W programs it
    bool fuses;             // F and f are carried out
    bool lock_read;         // l is carried out
};

inline constexpr test_part test_parts[] = {
    {"AT90S2333", "AT90S2333", {0x1E, 0x91, 0x05}, 2048, 128, 0, true, false, false},
    {"AT90S4433", "AT90S4433", {0x1E, 0x92, 0x03}, 4096, 256, 0, true, false, false},
    {"AT90S8515", "AT90S8515", {0x1E, 0x93, 0x01}, 8192, 512, 0, true, false, false},
    {"AT90S1200", "AT90S1200", {0x1E, 0x90, 0x01}, 1024, 64, 0, false, false, false},
    {"ATMEGA103", "ATMega103", {0x1E, 0x01, 0x01}, 131072, 4096, 0, false, false, false},
    {"ATMEGA603", "ATMega603", {0x1E, 0x06, 0x01}, 65536, 2048, 0, false, false, false},
    {"ATMEGA16", "ATMega16", {0x1E, 0x94, 0x03}, 16384, 512, 64, true, true, true},
    {"ATMEGA8", "ATMega8", {0x1E, 0x93, 0x07}, 8192, 512, 32, true, false, false},
    {"ATTINY13", "ATTiny13", {0x1E, 0x90, 0x07}, 1024, 64, 16, true, true, true},
};

// The part of that name (case as in the table), or nullptr.
inline const test_part *test_part_named(const char *name) {
    for (const test_part &p : test_parts)
        if (std::string_view(p.name) == name) return &p;
    return nullptr;
}

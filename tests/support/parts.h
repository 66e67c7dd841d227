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
    bool ext_fuse;          // F 2 and f 2 reach the extended fuse byte
    uint32_t eeprom_page;   // bytes of one EEPROM page write; 0: byte writes
    int rstdisbl, dwen;     // high fuse bit whose programming F refuses; -1: none
};

// clang-format off
inline constexpr test_part test_parts[] = {
    {"AT90S2333", "AT90S2333", {0x1E, 0x91, 0x05}, 2048, 128, 0, true, false, false, false, 0, -1, -1},
    {"AT90S4433", "AT90S4433", {0x1E, 0x92, 0x03}, 4096, 256, 0, true, false, false, false, 0, -1, -1},
    {"AT90S8515", "AT90S8515", {0x1E, 0x93, 0x01}, 8192, 512, 0, true, false, false, false, 0, -1, -1},
    {"AT90S1200", "AT90S1200", {0x1E, 0x90, 0x01}, 1024, 64, 0, false, false, false, false, 0, -1, -1},
    {"ATMEGA103", "ATMega103", {0x1E, 0x01, 0x01}, 131072, 4096, 0, false, false, false, false, 0, -1, -1},
    {"ATMEGA603", "ATMega603", {0x1E, 0x06, 0x01}, 65536, 2048, 0, false, false, false, false, 0, -1, -1},
    {"ATMEGA16", "ATMega16", {0x1E, 0x94, 0x03}, 16384, 512, 64, true, true, true, false, 0, -1, -1},
    {"ATMEGA8", "ATMega8", {0x1E, 0x93, 0x07}, 8192, 512, 32, true, false, false, false, 0, -1, -1},
    {"ATTINY13", "ATTiny13", {0x1E, 0x90, 0x07}, 1024, 64, 16, true, true, true, false, 0, 0, 3},
    {"ATTINY25", "ATTiny25", {0x1E, 0x91, 0x08}, 2048, 128, 16, true, true, true, true, 4, 7, 6},
    {"ATTINY45", "ATTiny45", {0x1E, 0x92, 0x06}, 4096, 256, 32, true, true, true, true, 4, 7, 6},
    {"ATTINY85", "ATTiny85", {0x1E, 0x93, 0x0B}, 8192, 512, 32, true, true, true, true, 4, 7, 6},
    {"ATTINY24", "ATTiny24", {0x1E, 0x91, 0x0B}, 2048, 128, 16, true, true, true, true, 4, 7, 6},
    {"ATTINY44", "ATTiny44", {0x1E, 0x92, 0x07}, 4096, 256, 32, true, true, true, true, 4, 7, 6},
    {"ATTINY84", "ATTiny84", {0x1E, 0x93, 0x0C}, 8192, 512, 32, true, true, true, true, 4, 7, 6},
    {"ATTINY2313", "ATTiny2313", {0x1E, 0x91, 0x0A}, 2048, 128, 16, true, true, true, true, 4, 0, 7},
    {"ATTINY4313", "ATTiny4313", {0x1E, 0x92, 0x0D}, 4096, 256, 32, true, true, true, true, 4, 0, 7},
    {"ATMEGA48", "ATMega48", {0x1E, 0x92, 0x05}, 4096, 256, 32, true, true, true, true, 4, 7, 6},
    {"ATMEGA48P", "ATMega48P", {0x1E, 0x92, 0x0A}, 4096, 256, 32, true, true, true, true, 4, 7, 6},
    {"ATMEGA48PB", "ATMega48PB", {0x1E, 0x92, 0x10}, 4096, 256, 32, true, true, true, true, 4, 7, 6},
    {"ATMEGA88", "ATMega88", {0x1E, 0x93, 0x0A}, 8192, 512, 32, true, true, true, true, 4, 7, 6},
    {"ATMEGA88P", "ATMega88P", {0x1E, 0x93, 0x0F}, 8192, 512, 32, true, true, true, true, 4, 7, 6},
    {"ATMEGA88PB", "ATMega88PB", {0x1E, 0x93, 0x16}, 8192, 512, 32, true, true, true, true, 4, 7, 6},
    {"ATMEGA168", "ATMega168", {0x1E, 0x94, 0x06}, 16384, 512, 64, true, true, true, true, 4, 7, 6},
    {"ATMEGA168P", "ATMega168P", {0x1E, 0x94, 0x0B}, 16384, 512, 64, true, true, true, true, 4, 7, 6},
    {"ATMEGA168PB", "ATMega168PB", {0x1E, 0x94, 0x15}, 16384, 512, 64, true, true, true, true, 4, 7, 6},
    {"ATMEGA328", "ATMega328", {0x1E, 0x95, 0x14}, 32768, 1024, 64, true, true, true, true, 4, 7, 6},
    {"ATMEGA328P", "ATMega328P", {0x1E, 0x95, 0x0F}, 32768, 1024, 64, true, true, true, true, 4, 7, 6},
    {"ATMEGA328PB", "ATMega328PB", {0x1E, 0x95, 0x16}, 32768, 1024, 64, true, true, true, true, 4, 7, 6},
    {"ATMEGA32", "ATMega32", {0x1E, 0x95, 0x02}, 32768, 1024, 64, true, true, true, false, 0, -1, -1},
    {"ATMEGA8515", "ATMega8515", {0x1E, 0x93, 0x06}, 8192, 512, 32, true, true, true, false, 0, -1, -1},
    {"ATMEGA8535", "ATMega8535", {0x1E, 0x93, 0x08}, 8192, 512, 32, true, true, true, false, 0, -1, -1},
    {"ATMEGA162", "ATMega162", {0x1E, 0x94, 0x04}, 16384, 512, 64, true, true, true, true, 4, -1, -1},
    {"ATMEGA64", "ATMega64", {0x1E, 0x96, 0x02}, 65536, 2048, 128, true, true, true, true, 0, -1, -1},
    {"ATMEGA128", "ATMega128", {0x1E, 0x97, 0x02}, 131072, 4096, 128, true, true, true, true, 0, -1, -1},
    {"ATMEGA164P", "ATMega164P", {0x1E, 0x94, 0x0A}, 16384, 512, 64, true, true, true, true, 4, -1, -1},
    {"ATMEGA324P", "ATMega324P", {0x1E, 0x95, 0x08}, 32768, 1024, 64, true, true, true, true, 4, -1, -1},
    {"ATMEGA324PA", "ATMega324PA", {0x1E, 0x95, 0x11}, 32768, 1024, 64, true, true, true, true, 4, -1, -1},
    {"ATMEGA324PB", "ATMega324PB", {0x1E, 0x95, 0x17}, 32768, 1024, 64, true, true, true, true, 4, -1, -1},
    {"ATMEGA644P", "ATMega644P", {0x1E, 0x96, 0x0A}, 65536, 2048, 128, true, true, true, true, 8, -1, -1},
    {"ATMEGA1284P", "ATMega1284P", {0x1E, 0x97, 0x05}, 131072, 4096, 128, true, true, true, true, 8, -1, -1},
    {"ATMEGA1284", "ATMega1284", {0x1E, 0x97, 0x06}, 131072, 4096, 128, true, true, true, true, 8, -1, -1},
    {"ATMEGA640", "ATMega640", {0x1E, 0x96, 0x08}, 65536, 4096, 128, true, true, true, true, 8, -1, -1},
    {"ATMEGA1280", "ATMega1280", {0x1E, 0x97, 0x03}, 131072, 4096, 128, true, true, true, true, 8, -1, -1},
    {"ATMEGA2560", "ATMega2560", {0x1E, 0x98, 0x01}, 262144, 4096, 128, true, true, true, true, 8, -1, -1},
};
// clang-format on

// The part of that name (case as in the table), or nullptr.
inline const test_part *test_part_named(const char *name) {
    for (const test_part &p : test_parts)
        if (std::string_view(p.name) == name) return &p;
    return nullptr;
}

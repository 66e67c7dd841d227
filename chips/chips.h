// The chip types the programmer knows, and detection by signature.
#pragma once
#include <cstdint>

struct chip_desc {
    const char *name;
    int32_t prog_type;
    uint8_t signature[3];
    uint32_t flash_size;  // bytes
    uint32_t eeprom_size; // bytes
    uint32_t page_words;  // flash page in 16-bit words; 0 where the row gives none
};

constexpr int chip_count = 9;
extern const chip_desc chip_table[chip_count];

// Index into chip_table, -1 while no chip is known. Written only by main.
extern int32_t cur_chip;

inline const chip_desc &chip() {
    return chip_table[cur_chip];
}

// Reads and prints the signature; the first matching row, or -1.
int32_t detect_chip();
// Case-insensitive whole-name match against the table; the row, or -1.
int32_t find_chip(const char *name);

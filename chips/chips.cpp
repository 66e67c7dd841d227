// The chip table, as constant data, and chip detection.
#include "chips/chips.h"

#include <cstdio>
#include <string>

#include "port/lines.h"

// clang-format off
const chip_desc chip_table[chip_count] = {
    {.name = "AT90S2333", .prog_type = 0, .signature = {0x1E, 0x91, 0x05}, .flash_size = 2048,   .eeprom_size = 128,  .page_words = 0},
    {.name = "AT90S4433", .prog_type = 1, .signature = {0x1E, 0x92, 0x03}, .flash_size = 4096,   .eeprom_size = 256,  .page_words = 0},
    {.name = "AT90S8515", .prog_type = 2, .signature = {0x1E, 0x93, 0x01}, .flash_size = 8192,   .eeprom_size = 512,  .page_words = 0},
    {.name = "AT90S1200", .prog_type = 3, .signature = {0x1E, 0x90, 0x01}, .flash_size = 1024,   .eeprom_size = 64,   .page_words = 0},
    {.name = "ATMega103", .prog_type = 4, .signature = {0x1E, 0x01, 0x01}, .flash_size = 131072, .eeprom_size = 4096, .page_words = 0},
    {.name = "ATMega603", .prog_type = 5, .signature = {0x1E, 0x06, 0x01}, .flash_size = 65536,  .eeprom_size = 2048, .page_words = 0},
    {.name = "ATMega16",  .prog_type = 6, .signature = {0x1E, 0x94, 0x03}, .flash_size = 16384,  .eeprom_size = 512,  .page_words = 64},
    {.name = "ATMega8",   .prog_type = 7, .signature = {0x1E, 0x93, 0x07}, .flash_size = 8192,   .eeprom_size = 512,  .page_words = 32},
    {.name = "ATTiny13",  .prog_type = 6, .signature = {0x1E, 0x90, 0x07}, .flash_size = 16384,  .eeprom_size = 512,  .page_words = 0},
};
// clang-format on

int32_t cur_chip = -1;

static int read_signature_byte(int n) {
    spi_byte(0x30);
    spi_byte(0x00);
    spi_byte(n);
    return spi_byte(0x00);
}

int32_t detect_chip() {
    uint8_t sig[3];
    for (int n = 0; n < 3; ++n) {
        sig[n] = static_cast<uint8_t>(read_signature_byte(n));
        printf(n == 0 ? "Chip ID: 0x%02X " : n == 1 ? "0x%02X " : "0x%02X\n", sig[n]);
    }
    for (int row = 0; row < chip_count; ++row) {
        const uint8_t *s = chip_table[row].signature;
        if (s[0] == sig[0] && s[1] == sig[1] && s[2] == sig[2]) return row;
    }
    return -1;
}

// Only a to z are folded, as the type option promises.
static std::string upper(const char *s) {
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

int32_t find_chip(const char *name) {
    const std::string wanted = upper(name);
    for (int row = 0; row < chip_count; ++row)
        if (upper(chip_table[row].name) == wanted) return row;
    return -1;
}

// The chip table, as constant data: one row per part, its capabilities named.
#include "chips/chips.h"

#include <cstring>
#include <string>

namespace {
using enum flash_write;
using enum fuse_set;
using enum lock_form;
using enum fuse_byte;

// clang-format off
constexpr chip_desc rows[] = {
    {.name = "AT90S2333", .signature = {0x1E, 0x91, 0x05}, .flash_size = 2048, .eeprom_size = 128,
     .flash = byte_polled, .page_words = 0, .fuses = no_fuses, .lock_write = at90s, .lock_read = no_lock,
     .busy_value = 0xFF, .enable_echo = true, .times = {4000, 4000, 9000, 9000}},
    {.name = "AT90S4433", .signature = {0x1E, 0x92, 0x03}, .flash_size = 4096, .eeprom_size = 256,
     .flash = byte_polled, .page_words = 0, .fuses = no_fuses, .lock_write = at90s, .lock_read = no_lock,
     .busy_value = 0xFF, .enable_echo = true, .times = {4000, 4000, 9000, 9000}},
    {.name = "AT90S8515", .signature = {0x1E, 0x93, 0x01}, .flash_size = 8192, .eeprom_size = 512,
     .flash = byte_polled, .page_words = 0, .fuses = no_fuses, .lock_write = at90s, .lock_read = no_lock,
     .busy_value = 0x7F, .enable_echo = true, .times = {4000, 4000, 9000, 9000}},
    {.name = "AT90S1200", .signature = {0x1E, 0x90, 0x01}, .flash_size = 1024, .eeprom_size = 64,
     .flash = none, .page_words = 0, .fuses = no_fuses, .lock_write = no_lock, .lock_read = no_lock,
     .busy_value = 0xFF, .enable_echo = false, .times = {4000, 4000, 9000, 9000}},
    {.name = "ATMega103", .signature = {0x1E, 0x01, 0x01}, .flash_size = 131072, .eeprom_size = 4096,
     .flash = none, .page_words = 0, .fuses = no_fuses, .lock_write = no_lock, .lock_read = no_lock,
     .busy_value = 0xFF, .enable_echo = true, .times = {4000, 4000, 9000, 9000}},
    {.name = "ATMega603", .signature = {0x1E, 0x06, 0x01}, .flash_size = 65536, .eeprom_size = 2048,
     .flash = none, .page_words = 0, .fuses = no_fuses, .lock_write = no_lock, .lock_read = no_lock,
     .busy_value = 0xFF, .enable_echo = true, .times = {4000, 4000, 9000, 9000}},
    {.name = "ATMega16", .signature = {0x1E, 0x94, 0x03}, .flash_size = 16384, .eeprom_size = 512,
     .flash = page, .page_words = 64, .fuses = low_high, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 4500}},
    {.name = "ATMega8", .signature = {0x1E, 0x93, 0x07}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .fuses = no_fuses, .lock_write = no_lock, .lock_read = no_lock,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 4500}},
    {.name = "ATTiny13", .signature = {0x1E, 0x90, 0x07}, .flash_size = 1024, .eeprom_size = 64,
     .flash = page, .page_words = 16, .fuses = low_high,
     .rstdisbl = {high, 0}, .dwen = {high, 3}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4000, 9000, 4500}, .rdy_bsy = true},
    {.name = "ATTiny25", .signature = {0x1E, 0x91, 0x08}, .flash_size = 2048, .eeprom_size = 128,
     .flash = page, .page_words = 16, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATTiny45", .signature = {0x1E, 0x92, 0x06}, .flash_size = 4096, .eeprom_size = 256,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATTiny85", .signature = {0x1E, 0x93, 0x0B}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATTiny24", .signature = {0x1E, 0x91, 0x0B}, .flash_size = 2048, .eeprom_size = 128,
     .flash = page, .page_words = 16, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATTiny44", .signature = {0x1E, 0x92, 0x07}, .flash_size = 4096, .eeprom_size = 256,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATTiny84", .signature = {0x1E, 0x93, 0x0C}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATTiny2313", .signature = {0x1E, 0x91, 0x0A}, .flash_size = 2048, .eeprom_size = 128,
     .flash = page, .page_words = 16, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 0}, .dwen = {high, 7}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}},
    {.name = "ATTiny4313", .signature = {0x1E, 0x92, 0x0D}, .flash_size = 4096, .eeprom_size = 256,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 0}, .dwen = {high, 7}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 4500, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATMega48", .signature = {0x1E, 0x92, 0x05}, .flash_size = 4096, .eeprom_size = 256,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 45000, 4500}, .rdy_bsy = true},
    {.name = "ATMega48P", .signature = {0x1E, 0x92, 0x0A}, .flash_size = 4096, .eeprom_size = 256,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 45000, 4500}, .rdy_bsy = true},
    {.name = "ATMega48PB", .signature = {0x1E, 0x92, 0x10}, .flash_size = 4096, .eeprom_size = 256,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 10500, 4500}},
    {.name = "ATMega88", .signature = {0x1E, 0x93, 0x0A}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 9000, 4500}, .rdy_bsy = true},
    {.name = "ATMega88P", .signature = {0x1E, 0x93, 0x0F}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 10500, 4500}, .rdy_bsy = true},
    {.name = "ATMega88PB", .signature = {0x1E, 0x93, 0x16}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 10500, 4500}},
    {.name = "ATMega168", .signature = {0x1E, 0x94, 0x06}, .flash_size = 16384, .eeprom_size = 512,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 9000, 4500}, .rdy_bsy = true},
    {.name = "ATMega168P", .signature = {0x1E, 0x94, 0x0B}, .flash_size = 16384, .eeprom_size = 512,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 10500, 4500}, .rdy_bsy = true},
    {.name = "ATMega168PB", .signature = {0x1E, 0x94, 0x15}, .flash_size = 16384, .eeprom_size = 512,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 10500, 4500}},
    {.name = "ATMega328", .signature = {0x1E, 0x95, 0x14}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 9000, 4500}, .rdy_bsy = true},
    {.name = "ATMega328P", .signature = {0x1E, 0x95, 0x0F}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 9000, 4500}, .rdy_bsy = true},
    {.name = "ATMega328PB", .signature = {0x1E, 0x95, 0x16}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .rstdisbl = {high, 7}, .dwen = {high, 6}, .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 3600, 10500, 4500}},
    {.name = "ATMega32", .signature = {0x1E, 0x95, 0x02}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 0, .fuses = low_high,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 4500}},
    {.name = "ATMega8515", .signature = {0x1E, 0x93, 0x06}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 0, .fuses = low_high,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 4500}},
    {.name = "ATMega8535", .signature = {0x1E, 0x93, 0x08}, .flash_size = 8192, .eeprom_size = 512,
     .flash = page, .page_words = 32, .eeprom_page = 0, .fuses = low_high,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 4500}},
    {.name = "ATMega162", .signature = {0x1E, 0x94, 0x04}, .flash_size = 16384, .eeprom_size = 512,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 16000}},
    {.name = "ATMega64", .signature = {0x1E, 0x96, 0x02}, .flash_size = 65536, .eeprom_size = 2048,
     .flash = page, .page_words = 128, .eeprom_page = 0, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 4500}},
    {.name = "ATMega128", .signature = {0x1E, 0x97, 0x02}, .flash_size = 131072, .eeprom_size = 4096,
     .flash = page, .page_words = 128, .eeprom_page = 0, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {5000, 10000, 10000, 4500}},
    {.name = "ATMega164P", .signature = {0x1E, 0x94, 0x0A}, .flash_size = 16384, .eeprom_size = 512,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}, .rdy_bsy = true},
    {.name = "ATMega324P", .signature = {0x1E, 0x95, 0x08}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}, .rdy_bsy = true},
    {.name = "ATMega324PA", .signature = {0x1E, 0x95, 0x11}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}, .rdy_bsy = true},
    {.name = "ATMega324PB", .signature = {0x1E, 0x95, 0x17}, .flash_size = 32768, .eeprom_size = 1024,
     .flash = page, .page_words = 64, .eeprom_page = 4, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}},
    {.name = "ATMega644P", .signature = {0x1E, 0x96, 0x0A}, .flash_size = 65536, .eeprom_size = 2048,
     .flash = page, .page_words = 128, .eeprom_page = 8, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}, .rdy_bsy = true},
    {.name = "ATMega1284P", .signature = {0x1E, 0x97, 0x05}, .flash_size = 131072, .eeprom_size = 4096,
     .flash = page, .page_words = 128, .eeprom_page = 8, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}, .rdy_bsy = true},
    {.name = "ATMega1284", .signature = {0x1E, 0x97, 0x06}, .flash_size = 131072, .eeprom_size = 4096,
     .flash = page, .page_words = 128, .eeprom_page = 8, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 55000, 9000}, .rdy_bsy = true},
    {.name = "ATMega640", .signature = {0x1E, 0x96, 0x08}, .flash_size = 65536, .eeprom_size = 4096,
     .flash = page, .page_words = 128, .eeprom_page = 8, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATMega1280", .signature = {0x1E, 0x97, 0x03}, .flash_size = 131072, .eeprom_size = 4096,
     .flash = page, .page_words = 128, .eeprom_page = 8, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 9000}, .rdy_bsy = true},
    {.name = "ATMega2560", .signature = {0x1E, 0x98, 0x01}, .flash_size = 262144, .eeprom_size = 4096,
     .flash = page, .page_words = 128, .eeprom_page = 8, .fuses = low_high_ext,
     .lock_write = mega, .lock_read = mega,
     .busy_value = 0xFF, .enable_echo = true, .times = {4500, 9000, 9000, 9000}, .rdy_bsy = true},
};
// clang-format on

// Only a to z are folded, as the type option promises.
std::string upper(const char *s) {
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}
} // namespace

std::span<const chip_desc> chip_table() {
    return rows;
}

const chip_desc *find_chip(const uint8_t signature[3]) {
    for (const chip_desc &row : rows)
        if (memcmp(row.signature, signature, 3) == 0) return &row;
    return nullptr;
}

const chip_desc *find_chip(const char *name) {
    const std::string wanted = upper(name);
    for (const chip_desc &row : rows)
        if (upper(row.name) == wanted) return &row;
    return nullptr;
}

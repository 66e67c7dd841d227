// The table of simulated chip models.
#include "sim/model.h"

#include <cctype>

namespace sim {

namespace {
// Holds the constant data of each chip model and finds a model by name. The models sit in one
// array, with UNKNOWN kept apart, so the lookup and the name list each handle it after the array.
// Callers get pointers and references to these constants, valid for the whole run, and a chip
// keeps such a pointer as its type. Sizes are in bytes but pages in words: 64 words are 128 bytes,
// so 16384 bytes of flash make 128 pages. A fuse_bit of zeros, as here, says that the part has no
// such bit.
constexpr fuse_bit none{};

// clang-format off
const model models[] = {
    {.name = "AT90S1200", .signature = {0x1E, 0x90, 0x01}, .flash_bytes = 1024, .eeprom_bytes = 64,
     .page_words = 0, .set = iset::at90s,
     .fuse_low = 0xFF, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x03, .poll = 0xFF,
     .flash_us = 4000, .eeprom_us = 4000, .erase_us = 9000, .fuse_us = 9000,
     .eesave = none, .spien = none, .isp_off = 0},
    {.name = "AT90S2333", .signature = {0x1E, 0x91, 0x05}, .flash_bytes = 2048, .eeprom_bytes = 128,
     .page_words = 0, .set = iset::at90s_fuses,
     .fuse_low = 0xDA, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x03, .poll = 0xFF,
     .flash_us = 4000, .eeprom_us = 4000, .erase_us = 9000, .fuse_us = 9000,
     .eesave = none, .spien = {1, 0x20}, .isp_off = 0},
    {.name = "AT90S4433", .signature = {0x1E, 0x92, 0x03}, .flash_bytes = 4096, .eeprom_bytes = 256,
     .page_words = 0, .set = iset::at90s_fuses,
     .fuse_low = 0xDA, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x03, .poll = 0xFF,
     .flash_us = 4000, .eeprom_us = 4000, .erase_us = 9000, .fuse_us = 9000,
     .eesave = none, .spien = {1, 0x20}, .isp_off = 0},
    {.name = "AT90S8515", .signature = {0x1E, 0x93, 0x01}, .flash_bytes = 8192, .eeprom_bytes = 512,
     .page_words = 0, .set = iset::at90s,
     .fuse_low = 0xFF, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x03, .poll = 0x7F,
     .flash_us = 4000, .eeprom_us = 4000, .erase_us = 9000, .fuse_us = 9000,
     .eesave = none, .spien = none, .isp_off = 0},
    {.name = "ATMEGA103", .signature = {0x1E, 0x01, 0x01}, .flash_bytes = 131072, .eeprom_bytes = 4096,
     .page_words = 0, .set = iset::mega_byte,
     .fuse_low = 0xDF, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x03, .poll = 0xFF,
     .flash_us = 4000, .eeprom_us = 4000, .erase_us = 9000, .fuse_us = 9000,
     .eesave = {1, 0x08}, .spien = {1, 0x20}, .isp_off = 0},
    {.name = "ATMEGA603", .signature = {0x1E, 0x06, 0x01}, .flash_bytes = 65536, .eeprom_bytes = 2048,
     .page_words = 0, .set = iset::mega_byte,
     .fuse_low = 0xDF, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x03, .poll = 0xFF,
     .flash_us = 4000, .eeprom_us = 4000, .erase_us = 9000, .fuse_us = 9000,
     .eesave = {1, 0x08}, .spien = {1, 0x20}, .isp_off = 0},
    {.name = "ATMEGA16", .signature = {0x1E, 0x94, 0x03}, .flash_bytes = 16384, .eeprom_bytes = 512,
     .page_words = 64, .set = iset::mega_page,
     .fuse_low = 0xE1, .fuse_high = 0x99, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x3F, .poll = 0xFF,
     .flash_us = 4500, .eeprom_us = 9000, .erase_us = 9000, .fuse_us = 4500,
     .eesave = {2, 0x08}, .spien = {2, 0x20}, .isp_off = 0},
    {.name = "ATMEGA8", .signature = {0x1E, 0x93, 0x07}, .flash_bytes = 8192, .eeprom_bytes = 512,
     .page_words = 32, .set = iset::mega_page,
     .fuse_low = 0xE1, .fuse_high = 0xD9, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x3F, .poll = 0xFF,
     .flash_us = 4500, .eeprom_us = 9000, .erase_us = 9000, .fuse_us = 4500,
     .eesave = {2, 0x08}, .spien = {2, 0x20}, .isp_off = 0x80},
    {.name = "ATTINY13", .signature = {0x1E, 0x90, 0x07}, .flash_bytes = 1024, .eeprom_bytes = 64,
     .page_words = 16, .set = iset::mega_page,
     .fuse_low = 0x6A, .fuse_high = 0xFF, .fuse_ext = 0xFF, .high_used = 0x1F, .lock_used = 0x03, .poll = 0xFF,
     .flash_us = 4500, .eeprom_us = 4000, .erase_us = 4000, .fuse_us = 4500,
     .eesave = {1, 0x40}, .spien = {1, 0x80}, .isp_off = 0x09},
};

// Repeats the ATMEGA16 row but for name and signature, so a change to that row belongs here too.
// Fuse bits count as programmed when 0: of fuse_high 0x99, the spien mask 0x20 gives 0,
// programmed, and the eesave mask 0x08 gives 8, not programmed.
const model unknown = {
    .name = "UNKNOWN", .signature = {0x1E, 0x55, 0xAA}, .flash_bytes = 16384, .eeprom_bytes = 512,
    .page_words = 64, .set = iset::mega_page,
    .fuse_low = 0xE1, .fuse_high = 0x99, .fuse_ext = 0xFF, .high_used = 0xFF, .lock_used = 0x3F, .poll = 0xFF,
    .flash_us = 4500, .eeprom_us = 9000, .erase_us = 9000, .fuse_us = 4500,
    .eesave = {2, 0x08}, .spien = {2, 0x20}, .isp_off = 0};
// clang-format on

bool same_name(std::string_view a, std::string_view b) {
    // Equal lengths make b[i] valid for each i below and keep a mere prefix from matching. Only a
    // is turned to capitals, so b must be stored in capitals: "atmega8" finds "ATMEGA8", but a
    // table name with a small letter would not be found.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}
} // namespace

// An exact match of the whole name, so "ATMEGA1" finds nothing although "ATMEGA16" begins with it.
// The result points into the constants above and is not to be freed.
const model *find_model(std::string_view name) {
    for (const auto &m : models)
        if (same_name(name, m.name)) return &m;
    if (same_name(name, unknown.name)) return &unknown;
    return nullptr;
}

// The views refer to string literals, so they outlive the returned vector. They carry a length and
// should be printed with it.
std::vector<std::string_view> model_names() {
    std::vector<std::string_view> names;
    for (const auto &m : models) names.push_back(m.name);
    names.push_back(unknown.name);
    return names;
}

const model &unknown_model() {
    return unknown;
}
const model &default_model() {
    // Picks by position, counted from 0: AT90S1200 is 0, ATMEGA603 is 5 and ATMEGA16 is 6. A row
    // added or removed before it shifts the default, and with it the type a new sim::chip starts
    // with.
    return models[6];
}

} // namespace sim

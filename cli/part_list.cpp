// --parts: one line per catalogue row, from the rows themselves.
#include "cli/part_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "chips/chips.h"

// Turns the chip catalogue into a fixed-width text table when the first argument is exactly
// --parts. The caller asks wants_parts() first; print_parts() then walks chip_table() and builds
// each line through small helpers that render a signature, page size, fuse set, refused commands
// and guarded bits. Those helpers, except the signature one, yield "-" where a column has nothing
// to show. The heading and the rows share one format string, so a column changes in both places
// together.
bool wants_parts(int argc, const char *const argv[]) {
    return argc >= 2 && std::strcmp(argv[1], "--parts") == 0;
}

namespace {
std::string signature_text(const uint8_t sig[3]) {
    // Three two-digit bytes, two spaces and the NUL take 9 characters, so bytes 1E, 95, 02 become
    // "1E 95 02" with room to spare.
    char text[12];
    snprintf(text, sizeof text, "%02X %02X %02X", sig[0], sig[1], sig[2]);
    return text;
}

std::string page_text(uint32_t size) {
    return size ? std::to_string(size) : "-";
}

const char *fuse_text(fuse_set fuses) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when fuse_set grows.
    switch (fuses) {
    case fuse_set::no_fuses:
        return "-";
    case fuse_set::low_high:
        return "L H";
    case fuse_set::low_high_ext:
        return "L H E";
    }
    return "-";
}

// The commands the row does not carry out.
std::string refused(const chip_desc &part) {
    std::string letters;
    // Puts a space before every entry but the first: a part with no fuses and no lock byte, but
    // writable flash, gives "F f L l".
    auto add = [&](bool refuses, const char *letter) {
        if (!refuses) return;
        if (!letters.empty()) letters += ' ';
        letters += letter;
    };
    add(part.flash == flash_write::none, "W");
    add(part.fuses == fuse_set::no_fuses, "F f");
    add(part.lock_write == lock_form::no_lock, "L");
    add(part.lock_read == lock_form::no_lock, "l");
    return letters.empty() ? "-" : letters;
}

// The fuse bits an F that would program them is refused for.
std::string guarded(const chip_desc &part) {
    std::string bits;
    const struct {
        const char *name;
        fuse_bit bit;
    } guards[] = {{"RSTDISBL", part.rstdisbl}, {"DWEN", part.dwen}};
    // A guard at bit 7 of the high byte prints as "RSTDISBL H7"; an absent one leaves no trace,
    // not even a comma.
    for (const auto &[name, bit] : guards) {
        if (bit.byte == fuse_byte::absent) continue;
        const char byte = bit.byte == fuse_byte::low    ? 'L'
                          : bit.byte == fuse_byte::high ? 'H'
                                                        : 'E';
        if (!bits.empty()) bits += ", ";
        bits += std::string(name) + " " + byte + std::to_string(bit.bit);
    }
    return bits.empty() ? "-" : bits;
}

// Every conversion is a string, so numbers must pass through std::to_string or page_text first.
const char *const row_format = "%-20s %-9s %6s %4s %6s %4s %-5s %-9s %s\n";
} // namespace

void print_parts() {
    printf(row_format, "Type", "Signature", "Flash", "Page", "EEPROM", "Page", "Fuses", "Refuses",
           "Guarded fuse bits");
    for (const chip_desc &row : chip_table()) {
        // The temporary strings behind these c_str() pointers live until the whole printf call
        // ends.
        printf(row_format, row.name, signature_text(row.signature).c_str(),
               std::to_string(row.flash_size).c_str(), page_text(row.page_words).c_str(),
               std::to_string(row.eeprom_size).c_str(), page_text(row.eeprom_page).c_str(),
               fuse_text(row.fuses), refused(row).c_str(), guarded(row).c_str());
        // Three zero bytes mean the row has no second signature; any other value gets a line of
        // its own, aligned under the Signature column.
        const uint8_t none[3] = {};
        if (memcmp(row.other_signature, none, 3) != 0)
            printf("%-20s %s\n", "", signature_text(row.other_signature).c_str());
    }
    printf("Sizes in bytes; flash pages in words, EEPROM pages in bytes; - : written a byte at a "
           "time.\n"
           "T takes every name a row lists, in any case. Refuses: the commands the part does "
           "not take.\n"
           "Guarded fuse bits: F refuses a value that programs them, as it would end serial "
           "programming.\n");
}

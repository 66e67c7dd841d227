// The README's part table and the manual page's list of type names, held to
// the catalogue: each is what the catalogue's rows give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/chips.h"
#include "support/tool_run.h"

namespace {
// README.md and doc/tolmeko.1 are read below this directory, which the build passes in as a macro.
const std::string source = TOLMEKO_SOURCE_DIR;

// Sizes from 1024 up are given in whole KiB, any remainder dropped: 4096 gives "4 KiB", 512 gives
// "512 B".
std::string size_text(uint32_t bytes) {
    return bytes >= 1024 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " B";
}

std::string signature_text(const uint8_t sig[3]) {
    char text[12];
    snprintf(text, sizeof text, "%02X %02X %02X", sig[0], sig[1], sig[2]);
    return text;
}

// Gives, for instance, "RSTDISBL (high bit 7)". A byte that is neither low nor high comes out as
// extended, absent included, so callers test for absent first.
std::string bit_text(const char *name, fuse_bit bit) {
    const char *byte = bit.byte == fuse_byte::low    ? "low"
                       : bit.byte == fuse_byte::high ? "high"
                                                     : "extended";
    return std::string(name) + " (" + byte + " bit " + std::to_string(bit.bit) + ")";
}

// What the row refuses: commands, or the fuse values that program a guarded bit.
std::string refused_text(const chip_desc &row) {
    // Collected in the fixed order W, F, f, L, l, which the README has to follow.
    std::vector<std::string> letters;
    if (row.flash == flash_write::none) letters.push_back("`W`");
    // A row without fuses refuses both the write and the read, while the lock commands are judged
    // one by one below.
    if (row.fuses == fuse_set::no_fuses) {
        letters.push_back("`F`");
        letters.push_back("`f`");
    }
    if (row.lock_write == lock_form::no_lock) letters.push_back("`L`");
    if (row.lock_read == lock_form::no_lock) letters.push_back("`l`");
    std::string text;
    for (const std::string &l : letters) text += (text.empty() ? "" : ", ") + l;
    std::string guards;
    if (row.rstdisbl.byte != fuse_byte::absent) guards = bit_text("RSTDISBL", row.rstdisbl);
    if (row.dwen.byte != fuse_byte::absent)
        guards += (guards.empty() ? "" : " or ") + bit_text("DWEN", row.dwen);
    // The semicolon appears just when commands stand before it. A row with both guards and no
    // refused command gives "programming RSTDISBL (high bit 7) or DWEN (high bit 6)".
    if (!guards.empty()) text += (text.empty() ? "" : "; ") + ("programming " + guards);
    return text.empty() ? "—" : text;
}

std::string table_row(const chip_desc &row) {
    std::string sig = signature_text(row.signature);
    const uint8_t none[3] = {};
    // Three zero bytes mean that the row has no second signature.
    if (memcmp(row.other_signature, none, 3) != 0)
        sig += ", " + signature_text(row.other_signature);
    std::string flash = size_text(row.flash_size);
    // A row whose flash cannot be written matches neither condition and shows its bare size.
    if (row.flash == flash_write::byte_polled) flash += " (byte writes)";
    if (row.flash == flash_write::page) flash += " (" + std::to_string(row.page_words) + " words)";
    std::string eeprom = size_text(row.eeprom_size);
    if (row.eeprom_page) eeprom += " (" + std::to_string(row.eeprom_page) + " bytes)";
    // The numbers are the arguments F and f take for each byte.
    const char *fuses = row.fuses == fuse_set::no_fuses   ? "—"
                        : row.fuses == fuse_set::low_high ? "low 0, high 1"
                                                          : "low 0, high 1, extended 2";
    return "| " + std::string(row.name) + " | " + sig + " | " + flash + " | " + eeprom + " | " +
           fuses + " | " + refused_text(row) + " |\n";
}

// Returns the text between the first occurrence of from and the next occurrence of to after it,
// without the markers. A missing marker gives an empty string, which fails the comparison with a
// non-empty expectation.
std::string between(const std::string &text, const std::string &from, const std::string &to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return "";
    const size_t end = text.find(to, start + from.size());
    return end == std::string::npos ? ""
                                    : text.substr(start + from.size(), end - start - from.size());
}

// Turns each run of spaces and newlines into one space and drops those at both ends, so "a,\n  b "
// becomes "a, b". The manual page may then break its lines anywhere in the list.
std::string squeezed(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != '\n' && c != ' ')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
} // namespace

TEST(parts_docs, readme_table_is_the_catalogue) {
    std::string expected =
        "| `T` name | signature | flash (page) | EEPROM (page write) | fuses (`F`/`f` number) | "
        "refused |\n|---|---|---|---|---|---|\n";
    // Rows are appended in catalogue order, so a README with the same rows in another order fails
    // too.
    for (const chip_desc &row : chip_table()) expected += table_row(row);
    const std::string readme = read_file(source + "/README.md");
    EXPECT_EQ(between(readme, "one row per catalogue row -->\n", "<!-- end of chip types -->"),
              expected);
}

TEST(parts_docs, manual_page_lists_every_name_t_takes) {
    std::vector<std::string> names;
    for (const chip_desc &row : chip_table())
        for (const std::string &member : member_names(row)) names.push_back(member);
    std::string expected;
    // Joins three names as "A, B and C"; the first name gets no separator even when it is also the
    // last.
    for (size_t i = 0; i < names.size(); ++i)
        expected += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    const std::string page = read_file(source + "/doc/tolmeko.1");
    // Squeezes the page's side alone, since the expected list is already built with single spaces.
    EXPECT_EQ(squeezed(between(page, "The names are ", "; a command a part")), expected);
}

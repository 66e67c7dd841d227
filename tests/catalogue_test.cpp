// The chip catalogue checks itself, and is held against the simulator's
// models and the tests' own list of parts: three tables written apart.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "chips/detect.h"
#include "sim/model.h"
#include "support/parts.h"

namespace {

std::string upper(std::string s) {
    for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// A catalogue fuse bit as the simulator names one: byte 1 low, 2 high, 3
// extended, above the bit's mask.
int model_bit(fuse_bit b) {
    if (b.byte == fuse_byte::absent) return 0;
    const int byte = b.byte == fuse_byte::low ? 1 : b.byte == fuse_byte::high ? 2 : 3;
    return byte << 8 | 1 << b.bit;
}

// A catalogue fuse bit as the tests' table names one.
std::string test_bit_text(fuse_bit b) {
    if (b.byte == fuse_byte::absent) return "none";
    const char *byte = b.byte == fuse_byte::low    ? "fuse-low"
                       : b.byte == fuse_byte::high ? "fuse-high"
                                                   : "fuse-ext";
    return byte + std::string(" ") + std::to_string(b.bit);
}
std::string test_bit_text(test_bit b) {
    return b.fuse ? b.fuse + std::string(" ") + std::to_string(b.bit) : "none";
}

uint32_t code(const uint8_t sig[3]) {
    return sig[0] << 16 | sig[1] << 8 | sig[2];
}

TEST(catalogue, rows_are_sound) {
    std::set<std::string> names;
    std::set<uint32_t> signatures;
    for (const chip_desc &row : chip_table()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(upper(row.name)).second) << "name twice";
        EXPECT_TRUE(signatures.insert(code(row.signature)).second) << "signature twice";
        if (code(row.other_signature)) {
            EXPECT_TRUE(signatures.insert(code(row.other_signature)).second) << "signature twice";
        }
        EXPECT_LE(std::string(row.name).size(), 20u);
        for (const std::string &member : member_names(row)) {
            EXPECT_TRUE(member == row.name || names.insert(upper(member)).second) << member;
            EXPECT_EQ(find_chip(member.c_str()), &row) << member;
        }
        EXPECT_TRUE(std::has_single_bit(row.flash_size));
        EXPECT_TRUE(std::has_single_bit(row.eeprom_size));
        if (row.flash == flash_write::page) {
            EXPECT_TRUE(std::has_single_bit(row.page_words));
            EXPECT_EQ(row.flash_size / 2 % row.page_words, 0u);
        } else {
            EXPECT_EQ(row.page_words, 0u);
        }
        // Data polling of a byte-mode flash and of the EEPROM ends on a value
        // that differs from these, and 0xFF is never written to flash.
        for (busy_reads busy : {row.flash_busy, row.eeprom_busy})
            for (uint8_t v : {busy.first, busy.second})
                EXPECT_TRUE(v == 0xFF || v == 0x7F || v == 0x80 || v == 0x00) << int(v);
        EXPECT_TRUE(row.eeprom_page == 0 || row.eeprom_page == 4 || row.eeprom_page == 8);
        if (extended_address(row)) {
            EXPECT_EQ(row.flash, flash_write::page);
        }
        // The guarded bits live in a fuse byte the part has, apart from each other.
        for (const fuse_bit &b : {row.rstdisbl, row.dwen}) {
            if (b.byte == fuse_byte::absent) continue;
            EXPECT_NE(row.fuses, fuse_set::no_fuses);
            EXPECT_TRUE(b.byte != fuse_byte::ext || row.fuses == fuse_set::low_high_ext);
            EXPECT_LT(b.bit, 8);
        }
        if (row.rstdisbl.byte != fuse_byte::absent && row.dwen.byte == row.rstdisbl.byte) {
            EXPECT_NE(row.rstdisbl.bit, row.dwen.bit);
        }
        EXPECT_GT(row.times.flash_us, 0u);
        EXPECT_GT(row.times.eeprom_us, 0u);
        EXPECT_GT(row.times.erase_us, 0u);
        EXPECT_GT(row.times.fuse_us, 0u);
    }
}

// Each name a row lists is a model of its own; a model's cell being written
// reads only values the row waits the full time for.
TEST(catalogue, every_member_of_a_row_has_a_simulated_model_of_the_same_part) {
    for (const chip_desc &row : chip_table()) {
        for (const std::string &member : member_names(row)) {
            SCOPED_TRACE(member);
            const sim::model *m = sim::find_model(member);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(0, memcmp(m->signature, row.signature, 3));
            EXPECT_EQ(m->flash_bytes, row.flash_size);
            EXPECT_EQ(m->eeprom_bytes, row.eeprom_size);
            if (row.flash == flash_write::page) {
                EXPECT_EQ(m->page_words, row.page_words);
            }
            for (uint8_t v : {m->flash_poll.erasing, m->flash_poll.writing})
                EXPECT_TRUE(row.flash_busy.cannot_poll(v)) << int(v);
            for (uint8_t v : {m->eeprom_poll.erasing, m->eeprom_poll.writing})
                EXPECT_TRUE(row.eeprom_busy.cannot_poll(v)) << int(v);
            EXPECT_EQ(m->rdy_bsy, row.rdy_bsy);
            // The program waits at least as long as the simulated silicon takes.
            EXPECT_GE(row.times.flash_us, m->flash_us);
            EXPECT_GE(row.times.eeprom_us, m->eeprom_us);
            EXPECT_GE(row.times.erase_us, m->erase_us);
            EXPECT_GE(row.times.fuse_us, m->fuse_us);
            // A row may write the EEPROM a byte at a time where the part also
            // takes pages, never pages where it has none.
            if (row.eeprom_page) {
                EXPECT_EQ(m->eeprom_page, row.eeprom_page);
            }
            if (row.fuses != fuse_set::no_fuses) {
                EXPECT_EQ(row.fuses == fuse_set::low_high_ext, m->ext_used != 0);
                EXPECT_EQ(model_bit(row.rstdisbl), m->rstdisbl.fuse << 8 | m->rstdisbl.mask);
                EXPECT_EQ(model_bit(row.dwen), m->dwen.fuse << 8 | m->dwen.mask);
            }
            EXPECT_EQ(extended_address(row), m->ext_addr);
            // The bits a write is read back for are those the silicon keeps.
            EXPECT_EQ(row.low_bits, row.fuses == fuse_set::no_fuses ? 0x00 : 0xFF);
            EXPECT_EQ(row.high_bits, row.fuses == fuse_set::no_fuses ? 0x00 : m->high_used);
            EXPECT_EQ(row.ext_bits, row.fuses == fuse_set::low_high_ext ? m->ext_used : 0x00);
            EXPECT_EQ(row.lock_bits, m->lock_used);
        }
        EXPECT_NE(row.elf_arch, 0);
    }
}

// The production ATMega103 and 603 read another code than their first samples.
TEST(catalogue, both_signatures_of_the_atmega103_and_603_find_their_row) {
    for (const char *model : {"ATMEGA103-PROD", "ATMEGA603-PROD"}) {
        SCOPED_TRACE(model);
        const sim::model *m = sim::find_model(model);
        ASSERT_NE(m, nullptr);
        const chip_desc *row = find_chip(m->signature);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, find_chip(std::string(model).substr(0, 9).c_str()));
        EXPECT_EQ(0, memcmp(row->other_signature, m->signature, 3));
    }
}

TEST(catalogue, the_tests_know_the_same_parts) {
    std::set<std::string> rows;
    for (const test_part &p : test_parts) {
        SCOPED_TRACE(p.name);
        const chip_desc *row = find_chip(p.name);
        ASSERT_NE(row, nullptr);
        rows.insert(row->name);
        EXPECT_STREQ(row->name, p.detected);
        EXPECT_EQ(find_chip(p.signature), row);
        EXPECT_EQ(row->flash_size, p.flash);
        EXPECT_EQ(row->eeprom_size, p.eeprom);
        EXPECT_EQ(row->page_words, p.page_words);
        EXPECT_EQ(row->flash != flash_write::none, p.flash_write);
        EXPECT_EQ(row->fuses != fuse_set::no_fuses, p.fuses);
        EXPECT_EQ(row->lock_read != lock_form::no_lock, p.lock_read);
        EXPECT_EQ(row->fuses == fuse_set::low_high_ext, p.ext_fuse);
        EXPECT_EQ(row->eeprom_page, p.eeprom_page);
        EXPECT_EQ(test_bit_text(row->rstdisbl), test_bit_text(p.rstdisbl));
        EXPECT_EQ(test_bit_text(row->dwen), test_bit_text(p.dwen));
    }
    // Every member of every row is in the tests' table.
    size_t members = 0;
    for (const chip_desc &row : chip_table()) members += member_names(row).size();
    EXPECT_EQ(rows.size(), chip_table().size());
    EXPECT_EQ(std::size(test_parts), members);
}

TEST(catalogue, names_match_whole_and_case_insensitively) {
    EXPECT_EQ(find_chip("atmega16"), find_chip("ATMega16"));
    EXPECT_NE(find_chip("ATMEGA16"), nullptr);
    EXPECT_EQ(find_chip("ATMEGA1"), nullptr);
    EXPECT_EQ(find_chip("ATMEGA160"), nullptr);
    EXPECT_EQ(find_chip(std::string(1000, 'A').c_str()), nullptr);
    // A shared row's name as a whole is none of its members' names.
    EXPECT_EQ(find_chip("ATMega169/169P/169PA"), nullptr);
    EXPECT_EQ(find_chip("169P"), nullptr);
    EXPECT_EQ(find_chip("atmega169pa"), find_chip("ATMega169"));
    const uint8_t none[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(find_chip(none), nullptr);
}

TEST(catalogue, a_shared_name_lists_its_members_by_their_model_numbers) {
    struct named {
        const char *row;
        std::vector<std::string> members;
    };
    const named cases[] = {
        {"ATMega169/169P/169PA", {"ATMega169", "ATMega169P", "ATMega169PA"}},
        {"AT90PWM1/2B/3B", {"AT90PWM1", "AT90PWM2B", "AT90PWM3B"}},
        {"AT90USB1286/1287", {"AT90USB1286", "AT90USB1287"}},
        {"ATTiny1634/1634R", {"ATTiny1634", "ATTiny1634R"}},
        {"ATMega32U4", {"ATMega32U4"}},
    };
    for (const named &c : cases) {
        SCOPED_TRACE(c.row);
        const chip_desc *row = find_chip(c.members.front().c_str());
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, c.row);
        EXPECT_EQ(member_names(*row), c.members);
    }
}

TEST(catalogue, unmatched_signatures_of_all_ones_or_zeros_give_a_hint) {
    const uint8_t ones[3] = {0xFF, 0xFF, 0xFF}, zeros[3] = {0, 0, 0}, other[3] = {0x1E, 0x55, 0xAA},
                  locked_1200[3] = {0x00, 0x01, 0x02};
    EXPECT_EQ(signature_hint(ones),
              "Hint: a signature of all ones: MISO not connected, or the target unpowered\n");
    EXPECT_EQ(signature_hint(zeros),
              "Hint: a signature of all zeros: the target has no clock, or a wiring fault\n");
    EXPECT_EQ(signature_hint(other), "");
    EXPECT_EQ(signature_hint(locked_1200), "");
}

} // namespace

// The chip catalogue checks itself, and is held against the simulator's
// models and the tests' own list of parts: three tables written apart.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>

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

// The bit's position in the high fuse; -1 when none, -2 when in another byte.
int high_bit(fuse_bit b) {
    return b.byte == fuse_byte::absent ? -1 : b.byte == fuse_byte::high ? b.bit : -2;
}

TEST(catalogue, rows_are_sound) {
    std::set<std::string> names;
    std::set<uint32_t> signatures;
    for (const chip_desc &row : chip_table()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(upper(row.name)).second) << "name twice";
        EXPECT_TRUE(
            signatures.insert(row.signature[0] << 16 | row.signature[1] << 8 | row.signature[2])
                .second)
            << "signature twice";
        EXPECT_LT(std::string(row.name).size(), 20u);
        EXPECT_TRUE(std::has_single_bit(row.flash_size));
        EXPECT_TRUE(std::has_single_bit(row.eeprom_size));
        if (row.flash == flash_write::page) {
            EXPECT_TRUE(std::has_single_bit(row.page_words));
            EXPECT_EQ(row.flash_size / 2 % row.page_words, 0u);
        } else {
            EXPECT_EQ(row.page_words, 0u);
        }
        EXPECT_TRUE(row.busy_value == 0xFF || row.busy_value == 0x7F);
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

TEST(catalogue, every_row_has_a_simulated_model_of_the_same_part) {
    for (const chip_desc &row : chip_table()) {
        SCOPED_TRACE(row.name);
        const sim::model *m = sim::find_model(row.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(0, memcmp(m->signature, row.signature, 3));
        EXPECT_EQ(m->flash_bytes, row.flash_size);
        EXPECT_EQ(m->eeprom_bytes, row.eeprom_size);
        if (row.flash == flash_write::page) {
            EXPECT_EQ(m->page_words, row.page_words);
        }
        EXPECT_EQ(m->poll, row.busy_value);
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
        EXPECT_EQ(row.fuses == fuse_set::low_high_ext, m->ext_used != 0);
        EXPECT_EQ(extended_address(row), m->ext_addr);
        if (row.fuses != fuse_set::no_fuses) {
            EXPECT_EQ(model_bit(row.rstdisbl), m->rstdisbl.fuse << 8 | m->rstdisbl.mask);
            EXPECT_EQ(model_bit(row.dwen), m->dwen.fuse << 8 | m->dwen.mask);
        }
        // The bits a write is read back for are those the silicon keeps.
        EXPECT_EQ(row.low_bits, row.fuses == fuse_set::no_fuses ? 0x00 : 0xFF);
        EXPECT_EQ(row.high_bits, row.fuses == fuse_set::no_fuses ? 0x00 : m->high_used);
        EXPECT_EQ(row.ext_bits, row.fuses == fuse_set::low_high_ext ? m->ext_used : 0x00);
        EXPECT_EQ(row.lock_bits, m->lock_used);
        EXPECT_NE(row.elf_arch, 0);
    }
}

TEST(catalogue, the_tests_know_the_same_parts) {
    ASSERT_EQ(std::size(test_parts), chip_table().size());
    ASSERT_GT(chip_table().size(), first_added_row);
    for (const test_part &p : test_parts) {
        SCOPED_TRACE(p.name);
        const chip_desc *row = find_chip(p.name);
        ASSERT_NE(row, nullptr);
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
        EXPECT_EQ(high_bit(row->rstdisbl), p.rstdisbl);
        EXPECT_EQ(high_bit(row->dwen), p.dwen);
    }
}

TEST(catalogue, names_match_whole_and_case_insensitively) {
    EXPECT_EQ(find_chip("atmega16"), find_chip("ATMega16"));
    EXPECT_NE(find_chip("ATMEGA16"), nullptr);
    EXPECT_EQ(find_chip("ATMEGA1"), nullptr);
    EXPECT_EQ(find_chip("ATMEGA160"), nullptr);
    EXPECT_EQ(find_chip(std::string(1000, 'A').c_str()), nullptr);
    const uint8_t none[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(find_chip(none), nullptr);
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

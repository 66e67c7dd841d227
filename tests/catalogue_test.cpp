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
    }
}

TEST(catalogue, the_tests_know_the_same_parts) {
    ASSERT_EQ(std::size(test_parts), chip_table().size());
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

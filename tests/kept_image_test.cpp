// The image kept by the check before the first command: what it holds of a
// HEX, ATMEL or ELF file for each memory, what it leaves out of a combined
// HEX, where it finds data beyond the memory, and the replay the programming
// procedures pull from; and the erase's read-back.
#include <gtest/gtest.h>

#include "image/kept_image.h"
#include "isp/enable.h"
#include "isp/image_source.h"
#include "support/recording_port.h"
#include "support/tool_run.h"

namespace {

const std::string elf_images = TOLMEKO_ELF_IMAGES;

// One Intel HEX record with its checksum and a line end.
std::string record(int type, uint32_t addr, const std::string &data) {
    std::string out = ":";
    unsigned sum = 0;
    auto put = [&](unsigned byte) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
        out += digits;
        sum += byte;
    };
    put(static_cast<unsigned>(data.size()));
    put(addr >> 8);
    put(addr & 0xFF);
    put(static_cast<unsigned>(type));
    for (char c : data) put(static_cast<uint8_t>(c));
    put(0x100 - (sum & 0xFF));
    return out + "\n";
}

std::string segment(uint32_t high) {
    return record(4, 0, std::string{static_cast<char>(high >> 8), static_cast<char>(high & 0xFF)});
}

const std::string end_of_file = ":00000001FF\n";

// Flash at 0, EEPROM at 0x810000 and a fuse at 0x820000, as avr-objcopy
// writes them when told to leave nothing out.
const std::string combined = record(0, 0, std::string("\x0C\x94\x2A\x00", 4)) + segment(0x81) +
                             record(0, 0, "\x11\x22\x33") + segment(0x82) + record(0, 0, "\xE1") +
                             end_of_file;

// What the procedures get: the pairs, and the notes printed among them.
std::string replayed(const kept_image &image) {
    testing::internal::CaptureStdout();
    image_source source(image);
    std::string pairs;
    uint32_t addr = 0;
    int value = 0;
    while (source.next_byte(addr, value)) {
        char text[16];
        snprintf(text, sizeof text, "[%X]=%02X ", addr, value);
        pairs += text;
    }
    return testing::internal::GetCapturedStdout() + pairs;
}

struct kept_case {
    const char *name;
    std::string text;
    image_target target;
    std::string replay; // the printed lines, then the pairs
    uint32_t left_out, left_other;
    bool beyond_given;
    uint32_t beyond;
    bool end_record;
};

void PrintTo(const kept_case &c, std::ostream *os) {
    *os << c.name;
}

class kept : public testing::TestWithParam<kept_case> {};

TEST_P(kept, holds_what_the_memory_takes) {
    const kept_case &c = GetParam();
    temp_dir dir;
    const std::string path = dir.file("image.hex");
    write_file(path, c.text);
    kept_image image;
    ASSERT_EQ(keep_image(path, c.target, image), "");
    EXPECT_EQ(replayed(image), c.replay);
    EXPECT_EQ(image.left_out, c.left_out);
    EXPECT_EQ(image.left_other, c.left_other);
    EXPECT_EQ(image.beyond_given, c.beyond_given);
    EXPECT_EQ(image.beyond, c.beyond);
    EXPECT_EQ(image.end_record, c.end_record);
}

INSTANTIATE_TEST_SUITE_P(
    images, kept,
    testing::Values(kept_case{"combined_for_the_flash",
                              combined,
                              {16384, false},
                              "Filetype HEX\nExtended address\nExtended address\nEndRec\n"
                              "[0]=0C [1]=94 [2]=2A [3]=00 ",
                              3,
                              1,
                              false,
                              0,
                              true},
                    kept_case{"combined_for_the_eeprom",
                              combined,
                              {512, true},
                              "Filetype HEX\nExtended address\nExtended address\nEndRec\n"
                              "[0]=11 [1]=22 [2]=33 ",
                              4,
                              1,
                              false,
                              0,
                              true},
                    // The flash part may be bigger than the EEPROM: it is left out whole.
                    kept_case{"combined_bigger_than_the_eeprom",
                              record(0, 0x100, "\x01\x02") + segment(0x81) + record(0, 0, "\x55") +
                                  end_of_file,
                              {64, true},
                              "Filetype HEX\nExtended address\nEndRec\n[0]=55 ",
                              2,
                              0,
                              false,
                              0,
                              true},
                    // Without data at 0x810000 an EEPROM image means what it always meant.
                    kept_case{"eeprom_from_zero",
                              record(0, 0x10, "\x01\x02") + end_of_file,
                              {512, true},
                              "Filetype HEX\nEndRec\n[10]=01 [11]=02 ",
                              0,
                              0,
                              false,
                              0,
                              true},
                    kept_case{"eeprom_beyond",
                              record(0, 0x3E, "\x01\x02\x03\x04") + end_of_file,
                              {64, true},
                              "Filetype HEX\nEndRec\n[3E]=01 [3F]=02 ",
                              0,
                              0,
                              true,
                              0x40,
                              true},
                    kept_case{"flash_beyond",
                              record(0, 0x3FFE, "\x01\x02\x03") + end_of_file,
                              {16384, false},
                              "Filetype HEX\nEndRec\n[3FFE]=01 [3FFF]=02 ",
                              0,
                              0,
                              true,
                              0x4000,
                              true},
                    kept_case{"no_end_record",
                              record(0, 0, "\x01"),
                              {16384, false},
                              "Filetype HEX\n[0]=01 ",
                              0,
                              0,
                              false,
                              0,
                              false},
                    // Runs of bytes keep their file order, going back included.
                    kept_case{"file_order",
                              record(0, 0x20, "\x01\x02") + record(0, 0x22, "\x03") +
                                  record(0, 0x00, "\x04") + end_of_file,
                              {16384, false},
                              "Filetype HEX\nEndRec\n[20]=01 [21]=02 [22]=03 [0]=04 ",
                              0,
                              0,
                              false,
                              0,
                              true}),
    testing::PrintToStringParamName());

TEST(kept_image, an_eeprom_only_hex_is_still_refused_for_the_flash) {
    temp_dir dir;
    const std::string path = dir.file("ee.hex");
    write_file(path, segment(0x81) + record(0, 0, "\x11") + end_of_file);
    kept_image image;
    EXPECT_EQ(keep_image(path, {16384, false}, image),
              path + ": line 1: extended address 0x810000 lies beyond the 16384-byte flash\n");
}

TEST(kept_image, a_file_that_repeats_itself_without_end_is_refused) {
    temp_dir dir;
    const std::string path = dir.file("again.hex");
    std::string text;
    const std::string line = record(0, 0, std::string(16, '\x5A'));
    for (int i = 0; i < 4200; ++i) text += line;
    write_file(path, text + end_of_file);
    kept_image image;
    EXPECT_EQ(keep_image(path, {64, true}, image),
              path + ": more than 4 times the 64-byte EEPROM of data\n");
}

TEST(kept_image, an_atmel_file_needs_no_end_record) {
    temp_dir dir;
    const std::string path = dir.file("fw.a90");
    write_file(path, "000001:3412\r\n");
    kept_image image;
    ASSERT_EQ(keep_image(path, {16384, false}, image), "");
    EXPECT_TRUE(image.end_record);
    EXPECT_EQ(replayed(image), "Filetype ATMEL\n[2]=12 [3]=34 ");
}

// avr-gcc's device note, and the architecture where the note was stripped.
TEST(kept_image, an_elf_names_its_device) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    for (const auto &[name, device] : {std::pair{"fw.elf", "atmega16"}, {"fw_no_note.elf", ""}}) {
        SCOPED_TRACE(name);
        kept_image image;
        ASSERT_EQ(keep_image(elf_images + "/" + name, {16384, false}, image), "");
        EXPECT_EQ(image.elf_device, device);
        EXPECT_EQ(image.elf_arch, 5u);
    }
}

// A chip that answers 0x00 to every read: its lock bits and flash did not
// clear, and the erase says which.
TEST(erase, a_read_back_that_shows_no_erase_fails_the_run) {
    struct row {
        const char *chip;
        uint8_t answer;
        std::string line;
    };
    const row rows[] = {
        {"ATMega16", 0xFF, ""},
        {"ATMega16", 0x00,
         "Verify: the lock byte reads back 0x00 after the erase: bits 0x3F did not clear\n"},
        {"ATTiny13", 0x00,
         "Verify: the lock byte reads back 0x00 after the erase: bits 0x03 did not clear\n"},
        // No lock read on the older parts: the flash tells.
        {"AT90S8515", 0x00, "Verify: flash byte 0x0 reads back 0x00 after the erase, not 0xFF\n"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.chip + (" " + c.line));
        recording_run r(c.chip);
        r.port.status = echoing_status(c.answer);
        testing::internal::CaptureStdout();
        chip_erase(r.run);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(r.run.write_failed, !c.line.empty());
    }
}

} // namespace

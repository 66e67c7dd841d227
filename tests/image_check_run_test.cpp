// Images are read and checked whole before the first command runs: a bad
// image ends the run with one line naming the file, before anything but the
// start-up reaches the chip; a sound one programs exactly what it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "support/tool_run.h"

namespace {

// What the start-up sends: Programming Enable and the three signature reads.
const std::string startup_trace = "AC 53 00 00 -> 00 AC 53 00\n30 00 00 00 -> 00 30 00 1E\n"
                                  "30 00 01 00 -> 00 30 00 94\n30 00 02 00 -> 00 30 00 03\n";

struct refused_case {
    const char *name;
    const char *file; // its name in the test's directory
    std::string text;
    const char *command;
    const char *fault; // what the line says after "FILE: "
};

void PrintTo(const refused_case &c, std::ostream *os) {
    *os << c.name;
}

const std::string rec16 = ":100000000C942A000C9434000C9434000C943400AA\n";

class refused_image : public testing::TestWithParam<refused_case> {};

TEST_P(refused_image, ends_before_anything_is_sent) {
    const refused_case &c = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), trace = dir.file("trace");
    const std::string path = dir.file(c.file);
    if (c.text == "DIR")
        std::filesystem::create_directory(path);
    else
        write_file(path, c.text);
    const tool_result r = run_tool(TOLMEKO_BIN, {"E", c.command, path, "l"}, "sim:" + chip, trace);
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    // Windows will not open a directory as a file at all.
    if (c.text == "DIR") {
        EXPECT_EQ(r.out, banner + startup_atmega16() + "main: Err opening in_file: " + path + "\n");
        return;
    }
#endif
    const std::string head = banner + startup_atmega16() + path + ": ";
    ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
    EXPECT_NE(r.out.find(c.fault, head.size()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\n', head.size()), r.out.size() - 1) << "one line";
    EXPECT_EQ(read_file(trace), startup_trace);
    EXPECT_EQ(sim_export(chip, "flash"), std::string(16384, '\xFF'));
}

INSTANTIATE_TEST_SUITE_P(
    images, refused_image,
    testing::Values(
        refused_case{"joined_records", "j.hex", ":0100000011EE:0100010022DC\n", "W",
                     "line 1: text after the checksum"},
        refused_case{"changed_data", "c.hex", ":100000008C942A000C9434000C9434000C943400AA\n", "W",
                     "line 1: checksum"},
        refused_case{"short_length", "l.hex", ":080000000C942A000C9434000C9434000C943400AA\n", "W",
                     "line 1: the line holds"},
        refused_case{"text_after_checksum", "t.hex", rec16.substr(0, rec16.size() - 1) + "zz\n",
                     "W", "line 1: text after the checksum"},
        refused_case{"bad_line_further_on", "f.hex", rec16 + rec16 + ":0100000011EF\n", "W",
                     "line 3: checksum"},
        refused_case{"unknown_record", "u.hex", ":020000001122CB\n:00000006FA\n", "W",
                     "line 2: unknown record type 0x06"},
        refused_case{"eeprom_too", "e.hex", ":0100000011EF\n", "w", "line 1: checksum"},
        refused_case{"atmel_0x", "a.a90", "000000:0x12\n", "W", "line 1: not six hex digits"},
        refused_case{"atmel_five_digits", "b.a90", "000000:12345\n", "W", "line 1: not six"},
        refused_case{"atmel_no_colon", "c.a90", "00000012345\n", "W", "line 1: not six"},
        refused_case{"atmel_two_words", "d.a90", "000000:1111 000001:2222\n", "W",
                     "line 1: not six"},
        refused_case{"directory", "d.hex", "DIR", "W", "cannot be read"}),
    testing::PrintToStringParamName());

#ifndef _WIN32
TEST(image_check, an_endless_file_is_refused_at_once) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    const tool_result r = run_tolmeko(chip, {"E", "W", "/dev/zero"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("/dev/zero: line 1: more than 585 characters, longer than any "
                                "record\n"))
        << r.out.substr(r.out.size() - 200);
    EXPECT_EQ(r.out.find("Erase\n"), std::string::npos);
}
#endif

// The file type is the last dot of the file's own name, a90 in any case; CR
// alone ends a line as well as LF or CR LF.
TEST(image_check, names_and_line_ends_of_sound_images) {
    struct sound {
        const char *file;
        std::string text;
        const char *type;
    };
    const std::string words = "000000:3412\r000001:7856\r";
    const sound cases[] = {
        {"v1.2/fw.a90", words, "ATMEL"},
        {"FW.A90", words, "ATMEL"},
        {"dir.a90/fw.hex", ":0400000012345678E8\r:00000001FF\r", "HEX"},
        {"crlf.hex", ":0400000012345678E8\r\n:00000001FF\r\n", "HEX"},
    };
    for (const sound &c : cases) {
        SCOPED_TRACE(c.file);
        temp_dir dir;
        const std::string chip = new_chip(dir, "ATMEGA16"), path = dir.file(c.file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, c.text);
        const tool_result r = run_tolmeko(chip, {"E", "W", path});
        EXPECT_EQ(r.status, 5) << r.out;
        EXPECT_NE(r.out.find(std::string("Filetype ") + c.type + "\n"), std::string::npos);
        EXPECT_EQ(sim_export(chip, "flash").substr(0, 5), "\x12\x34\x56\x78\xFF");
    }
}

// A page the image comes back to keeps what the image gave it earlier.
TEST(image_check, a_page_the_image_returns_to_is_written_whole) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), path = dir.file("back.hex");
    write_file(path, ":020100000102FA\n:020000000304F7\n:020110000506E2\n:00000001FF\n");
    const tool_result r = run_tolmeko(chip, {"E", "W", path});
    EXPECT_EQ(r.status, 5) << r.out;
    const std::string flash = sim_export(chip, "flash");
    EXPECT_EQ(flash.substr(0x000, 2), "\x03\x04");
    EXPECT_EQ(flash.substr(0x100, 2), "\x01\x02");
    EXPECT_EQ(flash.substr(0x110, 2), "\x05\x06");
}

} // namespace

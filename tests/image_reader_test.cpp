// The image reader: format chosen from the name, HEX and ATMEL streams, every
// record type, malformed lines, and lines and paths of any length.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "image/image_file.h"
#include "support/tool_run.h"

namespace {

using pairs = std::vector<std::pair<uint32_t, int>>;

struct stream {
    pairs got;
    std::string out; // what the reader printed
    bool refused = false;
};

stream read_stream(const std::string &path) {
    stream s;
    testing::internal::CaptureStdout();
    {
        image_file image(path);
        uint32_t addr = 0;
        int byte = 0;
        while (image.next_byte(addr, byte)) s.got.emplace_back(addr, byte);
        s.refused = image.refused();
        // The end is final and leaves the out-parameters alone.
        addr = 0x1234;
        byte = 0x56;
        EXPECT_EQ(image.next_byte(addr, byte), 0);
        EXPECT_EQ(addr, 0x1234u);
        EXPECT_EQ(byte, 0x56);
    }
    fflush(stdout);
    s.out = testing::internal::GetCapturedStdout();
    return s;
}

// Each case runs in its own directory, so names need no directory part.
class image_reader : public testing::Test {
  protected:
    temp_dir dir;
    std::filesystem::path old = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.path); }
    void TearDown() override { std::filesystem::current_path(old); }
};

struct name_case {
    const char *path;
    int type;
};

class file_type_test : public image_reader, public testing::WithParamInterface<name_case> {};

TEST_P(file_type_test, chosen_from_the_first_dot) {
    std::filesystem::create_directories("dir.old");
    std::filesystem::create_directories("x");
    write_file(GetParam().path, "000010:abcd\n");
    testing::internal::CaptureStdout();
    int type = image_file(GetParam().path).file_type();
    fflush(stdout);
    EXPECT_EQ(type, GetParam().type);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              GetParam().type == ATMEL ? "Filetype ATMEL\n" : "Filetype HEX\n");
}

INSTANTIATE_TEST_SUITE_P(names, file_type_test,
                         testing::Values(name_case{"prog.a90", ATMEL}, name_case{"PROG.A90", HEX},
                                         name_case{"prog", HEX}, name_case{"prog.hex", HEX},
                                         name_case{"prog.a90.bak", HEX},
                                         name_case{"dir.old/prog.a90", HEX},
                                         name_case{"./prog.a90", HEX}, name_case{"x/../p.a90", HEX},
                                         name_case{"prog. a90", ATMEL},
                                         name_case{"prog.a90 old", ATMEL},
                                         name_case{"prog.", HEX}));

struct stream_case {
    const char *name;
    std::string text;
    pairs expected;
    std::string printed; // after the file-type line
    bool refused;
};

class hex_stream_test : public image_reader, public testing::WithParamInterface<stream_case> {};

TEST_P(hex_stream_test, yields_pairs_and_messages) {
    write_file("image.hex", GetParam().text);
    stream s = read_stream("image.hex");
    EXPECT_EQ(s.got, GetParam().expected);
    EXPECT_EQ(s.out, "Filetype HEX\n" + GetParam().printed);
    EXPECT_EQ(s.refused, GetParam().refused);
}

const std::string data3 = ":03010000A1B2C3FF\n"; // wrong checksum: not looked at
const pairs pairs3 = {{0x100, 0xA1}, {0x101, 0xB2}, {0x102, 0xC3}};

std::string long_record() {
    std::string line = ":FF000000";
    for (int i = 0; i < 255; ++i) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", i);
        line += digits;
    }
    return line + "00\n";
}

pairs counting(uint32_t from, int n) {
    pairs p;
    for (int i = 0; i < n; ++i) p.emplace_back(from + i, i);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    records, hex_stream_test,
    testing::Values(
        stream_case{"data_checksum_ignored", data3, pairs3, "", false},
        stream_case{"end_record_ends", data3 + ":00000001FF\n:0100000055AA\n", pairs3, "EndRec\n",
                    false},
        stream_case{
            "lower_case_digits", ":02001000abcd00\n", {{0x10, 0xAB}, {0x11, 0xCD}}, "", false},
        stream_case{"segment_zero", ":020000020000FC\n" + data3, pairs3, "Extended address\n",
                    false},
        stream_case{"segment_not_zero",
                    ":020000021000EC\n" + data3,
                    {},
                    "Extended address\nNot equal 0\n",
                    true},
        stream_case{
            "segment_wrong_length", ":03000002000000FB\n" + data3, {}, "Extended address\n", true},
        stream_case{"linear_zero", ":020000040000FA\n" + data3, pairs3, "Extended address\n",
                    false},
        stream_case{"linear_not_zero",
                    ":020000040001F9\n" + data3,
                    {},
                    "Extended address\nNot equal 0\n",
                    true},
        stream_case{
            "linear_wrong_length", ":0100000400FB\n" + data3, {}, "Extended address\n", true},
        stream_case{"start_records_skipped",
                    ":0400000300003800C1\n" + data3 + ":0400000500003800BF\n", pairs3, "", false},
        stream_case{"unknown_type", data3 + ":00000006FA\n" + data3, pairs3,
                    "unknown record type-0x06\n", true},
        stream_case{"blank_and_cr_lines", "\r\n" + data3 + "   \n\r\n\t\n", pairs3, "", false},
        stream_case{
            "crlf_ends", ":0100000055AA\r\n:0100010066AA\r\n", {{0, 0x55}, {1, 0x66}}, "", false},
        stream_case{"past_64k",
                    ":04FFFE0001020304F9\n",
                    {{0xFFFE, 1}, {0xFFFF, 2}, {0x10000, 3}, {0x10001, 4}},
                    "",
                    false},
        stream_case{"record_of_255_bytes", long_record(), counting(0, 255), "", false},
        stream_case{"header_incomplete", data3 + ":0300", pairs3,
                    "Line 2: record header incomplete\n", true},
        stream_case{"no_start_code",
                    "\n\n03010000A1B2C3FF\n",
                    {},
                    "Line 3: record header incomplete\n",
                    true},
        stream_case{"header_not_hex",
                    ":0G010000A1B2C3FF\n",
                    {},
                    "Line 1: record header incomplete\n",
                    true},
        stream_case{"data_not_hex",
                    ":03010000A1G2C3FF\n" + data3,
                    {},
                    "Line 1: data digit not hexadecimal\n",
                    true},
        stream_case{"data_short", data3 + ":04000000010203\n", pairs3,
                    "Line 2: data shorter than the record length\n", true},
        stream_case{"nul_inside_a_line",
                    std::string(":03010000A1\0B2C3FF\n", 18) + data3,
                    {},
                    "Line 1: data digit not hexadecimal\n",
                    true},
        stream_case{"line_starting_with_nul",
                    std::string("\0\n", 2) + data3,
                    {},
                    "Line 1: record header incomplete\n",
                    true},
        stream_case{"data_length_zero",
                    ":00000000FF\n" + data3,
                    {},
                    "Line 1: data record of length 0\n",
                    true},
        stream_case{"segment_data_short",
                    ":0200000200\n",
                    {},
                    "Extended address\nLine 1: data shorter than the record length\n",
                    true}),
    [](const testing::TestParamInfo<stream_case> &info) { return std::string(info.param.name); });

class atmel_stream_test : public image_reader, public testing::WithParamInterface<stream_case> {};

TEST_P(atmel_stream_test, yields_pairs_and_messages) {
    write_file("image.a90", GetParam().text);
    stream s = read_stream("image.a90");
    EXPECT_EQ(s.got, GetParam().expected);
    EXPECT_EQ(s.out, "Filetype ATMEL\n" + GetParam().printed);
    EXPECT_EQ(s.refused, GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    lines, atmel_stream_test,
    testing::Values(
        stream_case{"low_then_high", "000010:abcd\n", {{0x20, 0xCD}, {0x21, 0xAB}}, "", false},
        stream_case{"any_order_any_case",
                    "00000A:ABCD\r\n000000:1234\r\n",
                    {{0x14, 0xCD}, {0x15, 0xAB}, {0, 0x34}, {1, 0x12}},
                    "",
                    false},
        stream_case{"spaces_and_rest_ignored",
                    "  7fff- 00ff trailing words\n",
                    {{0xFFFE, 0xFF}, {0xFFFF, 0x00}},
                    "",
                    false},
        stream_case{"short_numbers", "1:2\n", {{2, 2}, {3, 0}}, "", false},
        stream_case{
            "six_digit_address", "ffffff:0102\n", {{0x1FFFFFE, 2}, {0x1FFFFFF, 1}}, "", false},
        stream_case{"blank_lines_skipped", "\n000001:0102\n\r\n \n", {{2, 2}, {3, 1}}, "", false},
        stream_case{"word_missing",
                    "000001:0102\n000002:\n000003:0304\n",
                    {{2, 2}, {3, 1}},
                    "Line 2: word address or word missing\n",
                    true},
        stream_case{
            "separator_missing", "000002\n", {}, "Line 1: word address or word missing\n", true},
        stream_case{
            "not_a_number", "\nxyz:0102\n", {}, "Line 2: word address or word missing\n", true}),
    [](const testing::TestParamInfo<stream_case> &info) { return std::string(info.param.name); });

TEST_F(image_reader, long_path_and_long_lines) {
    std::string path;
    for (int i = 0; i < 4; ++i) {
        path += std::string(150, 'd') + "/";
        std::filesystem::create_directories(path);
    }
    path += "image.a90";
    ASSERT_GT(path.size(), 600u);
    write_file(path, "000003:beef" + std::string(5000, ' ') + "x\n000004:0102\n");
    stream s = read_stream(path);
    EXPECT_EQ(s.got, (pairs{{6, 0xEF}, {7, 0xBE}, {8, 2}, {9, 1}}));
    EXPECT_FALSE(s.refused);
}

} // namespace

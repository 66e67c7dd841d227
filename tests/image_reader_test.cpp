// The image reader: format chosen from the file's own name or its ELF magic,
// HEX and ATMEL streams and every fault of a line, the whole-image check, and
// avr-gcc's own output (HEX, .a90, ELF) against what avr-objcopy makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "image/image_file.h"
#include "support/tool_run.h"

namespace {

using pairs = std::vector<std::pair<uint32_t, int>>;

// 0x4000 is 16384, the byte count the refusals print. The second member picks the memory: false is
// named "flash" in those messages, true "EEPROM".
constexpr image_target flash_16k{0x4000, false};

// Result of draining one image, so that a test can compare pairs, printed text and the check's
// line separately. The pairs keep the order of the stream; they are not sorted by address.
struct stream {
    pairs got;
    std::string out; // what a caller prints: the notes and the refusal's text
    bool refused = false;
    std::string check; // check_image's line
};

// Drains the image through next() and then runs check_image on the same path, so each test built
// on it also proves that the two agree. The file must open: a failure there is reported as a
// failed expectation, which is why the tests for missing files do not come through here.
stream read_stream(const std::string &path, image_target target = flash_16k) {
    stream s;
    image_reader image(path, target);
    EXPECT_EQ(image.open(), "");
    for (;;) {
        image_item item = image.next();
        if (item.event == image_event::pair) {
            s.got.emplace_back(item.addr, item.value);
            continue;
        }
        // Added before the event is examined, so the text of the final item lands in the output as
        // well as that of the notes.
        s.out += item.text;
        if (item.event == image_event::note) continue;
        // Anything that is neither a pair nor a note ends the loop. Without the break a refused
        // image would be asked again for ever, because its last event repeats.
        s.refused = item.event == image_event::refused;
        break;
    }
    // The end is final: the same event again, without a text.
    const image_item again = image.next();
    EXPECT_EQ(again.event, s.refused ? image_event::refused : image_event::end);
    EXPECT_EQ(again.text, "");
    // The check accepts exactly what streams to its end, and says what stopped the stream.
    s.check = check_image(path, target);
    // An empty line from check_image means a sound image, so exactly one of the two, an empty
    // check or a refusal, may hold.
    EXPECT_EQ(s.check.empty(), !s.refused) << s.check;
    if (s.refused) {
        // The reader's own fault text has to equal the check's line, file name included, although
        // the text streamed for a HEX line starts with "Line N:" and has no name.
        EXPECT_EQ(s.check, image.fault());
    }
    return s;
}

// One Intel HEX record with its checksum, without a line end.
std::string rec(int type, uint32_t addr, const std::vector<int> &data) {
    // Takes the low 16 bits of the address, and expects at most 255 data bytes with values from 0
    // to 255. A larger number would be cut to two digits in the text but added whole to the sum.
    std::string out = ":";
    unsigned sum = 0;
    // Writes a byte as two hex digits and adds it to the sum in the same step, so the checksum
    // cannot miss a field.
    auto put = [&](unsigned byte) {
        // Two digits and the terminating NUL that snprintf writes.
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", byte);
        out += digits;
        sum += byte;
    };
    // The order is fixed by the format: length, address high byte first, type, data, checksum.
    put(static_cast<unsigned>(data.size()));
    put(addr >> 8 & 0xFF);
    put(addr & 0xFF);
    put(static_cast<unsigned>(type));
    for (int b : data) put(static_cast<unsigned>(b));
    // The checksum brings the sum of all bytes to 0 modulo 256. For 03 01 00 00 A1 B2 C3 the sum
    // is 0x21A, its low byte 0x1A, and 0x100 - 0x1A gives E6. The outer mask matters when the low
    // byte is 0: 0x100 would not fit in two digits and has to become 00.
    put((0x100 - (sum & 0xFF)) & 0xFF);
    return out;
}

// Goes once over the input and never over what it has put in, so replacing LF by CR LF does not
// meet its own LF again.
std::string replaced(std::string text, char from, const std::string &to) {
    std::string out;
    for (char c : text) out += c == from ? to : std::string(1, c);
    return out;
}

// The pairs expected from a record holding count_bytes(n) at address `from`: 0 at the first
// address, n - 1 at the last.
pairs counting(uint32_t from, int n) {
    pairs p;
    for (int i = 0; i < n; ++i) p.emplace_back(from + i, i);
    return p;
}

// Works on its own copy, so a shared constant such as pairs3 stays as it was for the other cases.
pairs shifted(pairs p, uint32_t by) {
    for (auto &[addr, value] : p) addr += by;
    return p;
}

// Appends b after a and keeps both orders, since the stream is compared in order. The alias stands
// for a standard library type, so argument-dependent lookup does not search this namespace; the
// operator has to be declared above its uses.
pairs operator+(pairs a, const pairs &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case runs in its own directory, so the check's lines name the file alone.
class image_reader_dir : public testing::Test {
  protected:
    temp_dir dir;
    // Taken while the fixture is constructed, before SetUp moves away. The working directory
    // belongs to the whole process, so without the way back in TearDown later tests would start in
    // this one's directory.
    std::filesystem::path old = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.path); }
    void TearDown() override { std::filesystem::current_path(old); }
};

// A path relative to the test's directory, and the format its name alone must give.
struct name_case {
    const char *path;
    image_format format;
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class format_test : public image_reader_dir, public testing::WithParamInterface<name_case> {};

// The format is asked for twice, because the name settles it in the constructor and open() may
// still change it on finding the ELF magic. This content has no magic, so both answers must be
// equal.
TEST_P(format_test, chosen_from_the_last_dot_of_the_file_name) {
    // Both directories are made for all cases, so that a name with a directory in front can be
    // written whichever case runs.
    std::filesystem::create_directories("v1.2");
    std::filesystem::create_directories("dir.a90");
    // An ATMEL line, even under names that must give HEX: the content does not sway the choice.
    write_file(GetParam().path, "000010:abcd\n");
    image_reader image(GetParam().path, flash_16k);
    EXPECT_EQ(image.format(), GetParam().format);
    EXPECT_EQ(image.open(), "");
    EXPECT_EQ(image.format(), GetParam().format);
}

// Dots in a directory must not count: "v1.2/fw" has none in its own name and falls back to HEX, as
// does "dir.a90/fw.hex". The extension has to match whole, so "a90x" and the empty one after
// "prog." give HEX too.
INSTANTIATE_TEST_SUITE_P(names, format_test,
                         testing::Values(name_case{"prog.a90", image_format::atmel},
                                         name_case{"PROG.A90", image_format::atmel},
                                         name_case{"fw.A90", image_format::atmel},
                                         name_case{"./fw.a90", image_format::atmel},
                                         name_case{"v1.2/fw.a90", image_format::atmel},
                                         name_case{"dir.a90/fw.hex", image_format::hex},
                                         name_case{"v1.2/fw", image_format::hex},
                                         name_case{"prog", image_format::hex},
                                         name_case{"prog.hex", image_format::hex},
                                         name_case{"prog.a90.bak", image_format::hex},
                                         name_case{"prog.a90x", image_format::hex},
                                         name_case{"prog.", image_format::hex}));

// The exact lines matter because the runs of the whole tool search its output for them.
TEST(image_format_line, names_the_format) {
    EXPECT_STREQ(format_line(image_format::hex), "Filetype HEX\n");
    EXPECT_STREQ(format_line(image_format::atmel), "Filetype ATMEL\n");
    EXPECT_STREQ(format_line(image_format::elf), "Filetype ELF\n");
    EXPECT_STREQ(format_line(image_format::raw), "Filetype BIN\n");
}

TEST_F(image_reader_dir, elf_chosen_by_its_magic_whatever_the_name) {
    for (const char *name : {"fw.hex", "fw.a90", "fw"}) {
        SCOPED_TRACE(name);
        // The literal is split after \x7f because a hex escape takes as many hex digits as follow,
        // and the E of ELF is one.
        write_file(name, std::string("\x7f"
                                     "ELF\x01\x01\x01",
                                     7));
        image_reader image(name, flash_16k);
        EXPECT_EQ(image.open(), "");
        EXPECT_EQ(image.format(), image_format::elf);
        EXPECT_EQ(read_stream(name).out, std::string(name) + ": ELF header cut short\n");
    }
    // Less than the magic: the name decides.
    write_file("short.hex", "\x7f"
                            "EL");
    image_reader image("short.hex", flash_16k);
    EXPECT_EQ(image.open(), "");
    EXPECT_EQ(image.format(), image_format::hex);
}

struct stream_case {
    const char *name;
    std::string text;
    pairs expected;
    std::string printed; // by the stream, in order
    std::string check;   // check_image's line; "" when the image is sound
    // Rows that leave this out are read for the 16 KiB flash; those about larger memories or the
    // EEPROM set their own.
    image_target target = flash_16k;
};

// GoogleTest builds the test's name from this, so a row's name must be unique in its suite and
// consist of letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<stream_case> &info) {
    return info.param.name;
}

class hex_stream_test : public image_reader_dir, public testing::WithParamInterface<stream_case> {};

// The file name is fixed because line_fault writes it into the expected check lines.
TEST_P(hex_stream_test, yields_pairs_and_messages) {
    write_file("image.hex", GetParam().text);
    stream s = read_stream("image.hex", GetParam().target);
    EXPECT_EQ(s.got, GetParam().expected);
    EXPECT_EQ(s.out, GetParam().printed);
    EXPECT_EQ(s.check, GetParam().check);
}

// The record without a line end is kept apart so that cases can add their own: CR, CR LF, spaces
// or nothing. It stands before data3, which is built from it, since objects at namespace scope are
// initialised from top to bottom.
const std::string data3_record = rec(0x00, 0x100, {0xA1, 0xB2, 0xC3}); // :03010000A1B2C3E6
const std::string data3 = data3_record + "\n";
// What data3 streams: record address 0x100 for the first byte, one more for each that follows.
const pairs pairs3 = {{0x100, 0xA1}, {0x101, 0xB2}, {0x102, 0xC3}};
// The first record of an avr-gcc build, and its checksum's place.
const std::string vectors = ":100000000C94B8040C94C2040C94C2040C94C20462";

std::string line_fault(int line, const std::string &what) {
    return "image.hex: line " + std::to_string(line) + ": " + what + "\n";
}

// Data for rec() whose values equal their offsets, to be matched by counting(). With 255 bytes it
// fills the longest record the length byte can state.
std::vector<int> count_bytes(int n) {
    std::vector<int> b;
    for (int i = 0; i < n; ++i) b.push_back(i);
    return b;
}

// The limit of 585 is the longest record plus 64 characters of white space: a colon and 260 bytes
// of two digits (length, address, type, 255 data, checksum) make 521. Hence 64 spaces pass and 65
// are refused. A type 2 value counts in units of 16, so 0x1000 gives 0x10000; a type 4 value is
// the upper half of the address, so 3 gives 0x30000. For the EEPROM 0x810000 is taken off: record
// address 0x10 stays 0x10. Where a case expects pairs and a refusal, the pairs come from the lines
// before the fault.
INSTANTIATE_TEST_SUITE_P(
    records, hex_stream_test,
    testing::Values(
        stream_case{"data_record", data3, pairs3, "", ""},
        stream_case{"end_record_ends", data3 + ":00000001FF\n" + rec(0, 0, {0x55}) + "\n", pairs3,
                    "EndRec\n", ""},
        stream_case{"lower_case_digits", ":02001000abcd76\n", {{0x10, 0xAB}, {0x11, 0xCD}}, "", ""},
        stream_case{"lf_ends", data3 + rec(0, 0, {0x55}) + "\n", pairs3 + pairs{{0, 0x55}}, "", ""},
        stream_case{"crlf_ends", data3_record + "\r\n" + rec(0, 0, {0x55}) + "\r\n",
                    pairs3 + pairs{{0, 0x55}}, "", ""},
        stream_case{"cr_only_ends", data3_record + "\r" + rec(0, 0, {0x55}) + "\r",
                    pairs3 + pairs{{0, 0x55}}, "", ""},
        stream_case{"no_line_end_at_the_end", data3_record, pairs3, "", ""},
        stream_case{"blank_lines_skipped", "\r\n" + data3 + "   \n\r\n\t\n\r", pairs3, "", ""},
        stream_case{"white_space_after_the_checksum", data3_record + " \t \n", pairs3, "", ""},
        stream_case{"start_records_skipped",
                    ":0400000300003800C1\n" + data3 + ":0400000500003800BF\n", pairs3, "", ""},
        stream_case{"past_64k",
                    rec(0, 0xFFFE, {1, 2, 3, 4}) + "\n",
                    {{0xFFFE, 1}, {0xFFFF, 2}, {0x10000, 3}, {0x10001, 4}},
                    "",
                    ""},
        stream_case{"record_of_255_bytes_and_64_spaces",
                    rec(0, 0, count_bytes(255)) + std::string(64, ' ') + "\n", counting(0, 255), "",
                    ""},
        // Extended addresses: followed inside the memory, refused beyond it.
        stream_case{"segment_zero", rec(2, 0, {0, 0}) + "\n" + data3, pairs3, "Extended address\n",
                    ""},
        stream_case{"segment_beyond_the_flash",
                    rec(2, 0, {0x10, 0}) + "\n" + data3,
                    {},
                    "Extended address\nNot equal 0\n",
                    line_fault(1, "extended address 0x10000 lies beyond the 16384-byte flash")},
        stream_case{"segment_inside_a_larger_flash", rec(2, 0, {0x10, 0}) + "\n" + data3,
                    shifted(pairs3, 0x10000), "Extended address\n", "",
                    image_target{0x20000, false}},
        stream_case{"segment_wrong_length",
                    ":03000002000000FB\n" + data3,
                    {},
                    "Extended address\n",
                    line_fault(1, "extended address record of length 3, not 2")},
        stream_case{"segment_data_short",
                    ":0200000200\n",
                    {},
                    "Extended address\nLine 1: data shorter than the record length\n",
                    line_fault(1, "data shorter than the record length")},
        stream_case{"segment_checksum_wrong",
                    ":020000021000FF\n",
                    {},
                    "Extended address\nLine 1: checksum is 0xFF, the record needs 0xEC\n",
                    line_fault(1, "checksum is 0xFF, the record needs 0xEC")},
        stream_case{"linear_zero", rec(4, 0, {0, 0}) + "\n" + data3, pairs3, "Extended address\n",
                    ""},
        stream_case{"linear_at_the_end_of_the_flash", data3 + rec(4, 0, {0, 1}) + "\n", pairs3,
                    "Extended address\nNot equal 0\n",
                    line_fault(2, "extended address 0x10000 lies beyond the 65536-byte flash"),
                    image_target{0x10000, false}},
        stream_case{"linear_inside_a_larger_flash", rec(4, 0, {0, 3}) + "\n" + data3,
                    shifted(pairs3, 0x30000), "Extended address\n", "",
                    image_target{0x40000, false}},
        stream_case{"linear_wrong_length",
                    ":0100000400FB\n" + data3,
                    {},
                    "Extended address\n",
                    line_fault(1, "extended address record of length 1, not 2")},
        stream_case{"eeprom_at_avr_gcc_address",
                    rec(4, 0, {0, 0x81}) + "\n" + rec(0, 0x10, {1, 2}),
                    {{0x10, 1}, {0x11, 2}},
                    "Extended address\n",
                    "",
                    image_target{512, true}},
        stream_case{"eeprom_address_given_to_flash",
                    rec(4, 0, {0, 0x81}) + "\n" + data3,
                    {},
                    "Extended address\nNot equal 0\n",
                    line_fault(1, "extended address 0x810000 lies beyond the 16384-byte flash")},
        stream_case{"eeprom_beyond_avr_gcc_eeprom",
                    rec(4, 0, {0, 0x82}) + "\n" + data3,
                    {},
                    "Extended address\nNot equal 0\n",
                    line_fault(1, "extended address 0x820000 lies beyond the 512-byte EEPROM"),
                    image_target{512, true}},
        stream_case{"unknown_type", data3 + ":00000006FA\n" + data3, pairs3,
                    "unknown record type-0x06\n", line_fault(2, "unknown record type 0x06")},
        // Lines that are not a well-formed record.
        stream_case{"checksum_wrong",
                    ":03010000A1B2C3FF\n",
                    {},
                    "Line 1: checksum is 0xFF, the record needs 0xE6\n",
                    line_fault(1, "checksum is 0xFF, the record needs 0xE6")},
        stream_case{"data_byte_changed", data3 + ":100000008C94B8040C94C2040C94C2040C94C20462\n",
                    pairs3, "Line 2: checksum is 0x62, the record needs 0xE2\n",
                    line_fault(2, "checksum is 0x62, the record needs 0xE2")},
        stream_case{"length_byte_corrupted",
                    ":080000000C94B8040C94C2040C94C2040C94C20462\n",
                    {},
                    "Line 1: the line holds 16 data bytes, its length byte says 8\n",
                    line_fault(1, "the line holds 16 data bytes, its length byte says 8")},
        stream_case{"records_joined",
                    data3_record + vectors + "\n",
                    {},
                    "Line 1: text after the checksum\n",
                    line_fault(1, "text after the checksum")},
        stream_case{"text_after_the_checksum", data3 + data3_record + " ; vectors\n", pairs3,
                    "Line 2: text after the checksum\n", line_fault(2, "text after the checksum")},
        stream_case{"checksum_missing",
                    ":03010000A1B2C3\n",
                    {},
                    "Line 1: checksum missing\n",
                    line_fault(1, "checksum missing")},
        stream_case{"checksum_not_hex",
                    ":03010000A1B2C3E?\n",
                    {},
                    "Line 1: checksum digit not hexadecimal\n",
                    line_fault(1, "checksum digit not hexadecimal")},
        stream_case{"header_incomplete", data3 + ":0300", pairs3,
                    "Line 2: record header incomplete\n",
                    line_fault(2, "record header incomplete")},
        stream_case{"no_start_code",
                    "\n\n03010000A1B2C3E6\n",
                    {},
                    "Line 3: record header incomplete\n",
                    line_fault(3, "record header incomplete")},
        stream_case{"header_not_hex",
                    ":0G010000A1B2C3E6\n",
                    {},
                    "Line 1: record header incomplete\n",
                    line_fault(1, "record header incomplete")},
        stream_case{"data_not_hex",
                    ":03010000A1G2C3E6\n" + data3,
                    {},
                    "Line 1: data digit not hexadecimal\n",
                    line_fault(1, "data digit not hexadecimal")},
        stream_case{"data_short", data3 + ":04000000010203\n", pairs3,
                    "Line 2: data shorter than the record length\n",
                    line_fault(2, "data shorter than the record length")},
        stream_case{"nul_inside_a_line",
                    std::string(":03010000A1\0B2C3E6\n", 18) + data3,
                    {},
                    "Line 1: data digit not hexadecimal\n",
                    line_fault(1, "data digit not hexadecimal")},
        stream_case{"line_starting_with_nul",
                    std::string("\0\n", 2) + data3,
                    {},
                    "Line 1: record header incomplete\n",
                    line_fault(1, "record header incomplete")},
        stream_case{"data_length_zero",
                    ":00000000FF\n" + data3,
                    {},
                    "Line 1: data record of length 0\n",
                    line_fault(1, "data record of length 0")},
        // Lines longer than any record, read no further than that.
        stream_case{"record_of_255_bytes_and_65_spaces",
                    rec(0, 0, count_bytes(255)) + std::string(65, ' ') + "\n",
                    {},
                    "Line 1: more than 585 characters, longer than any record\n",
                    line_fault(1, "more than 585 characters, longer than any record")},
        stream_case{"line_of_a_mebibyte", data3 + std::string(1 << 20, 'G') + "\n", pairs3,
                    "Line 2: more than 585 characters, longer than any record\n",
                    line_fault(2, "more than 585 characters, longer than any record")}),
    case_name);

class atmel_stream_test : public image_reader_dir,
                          public testing::WithParamInterface<stream_case> {};

TEST_P(atmel_stream_test, yields_pairs_and_messages) {
    // The .a90 extension is what selects this format, as nothing in the text does.
    write_file("image.a90", GetParam().text);
    stream s = read_stream("image.a90");
    EXPECT_EQ(s.got, GetParam().expected);
    EXPECT_EQ(s.out, GetParam().printed);
    EXPECT_EQ(s.check, GetParam().check);
}

// Shared by the streamed text and the check's line, so the wording is changed in one place.
const std::string not_a_word = "not six hex digits, a colon and four hex digits";

// Puts the bad line between two good ones. Word 1 with 0102 gives the low byte 2 at address 2 and
// the high byte 1 at 3; the pairs of word 3 must be absent, since reading stops at the fault.
stream_case bad_word(const char *name, const std::string &line) {
    return {name,
            "000001:0102\n" + line + "\n000003:0304\n",
            {{2, 2}, {3, 1}},
            "Line 2: " + not_a_word + "\n",
            "image.a90: line 2: " + not_a_word + "\n"};
}

// Addresses count words, so the byte address is twice the number: 000010 gives 0x20 for the low
// byte CD and 0x21 for the high byte AB, and ffffff gives 0x1FFFFFE. The limit of 75 is the 11
// characters of a word line plus 64 of white space; 65 spaces make 76, and the word in front of
// them is not given out either.
INSTANTIATE_TEST_SUITE_P(
    lines, atmel_stream_test,
    testing::Values(
        stream_case{"low_then_high", "000010:abcd\n", {{0x20, 0xCD}, {0x21, 0xAB}}, "", ""},
        stream_case{"any_order_any_case",
                    "00000A:ABCD\r\n000000:1234\r\n",
                    {{0x14, 0xCD}, {0x15, 0xAB}, {0, 0x34}, {1, 0x12}},
                    "",
                    ""},
        stream_case{"cr_only_ends",
                    "00000A:ABCD\r000000:1234\r",
                    {{0x14, 0xCD}, {0x15, 0xAB}, {0, 0x34}, {1, 0x12}},
                    "",
                    ""},
        stream_case{
            "white_space_after_the_word", "000010:abcd \t\n", {{0x20, 0xCD}, {0x21, 0xAB}}, "", ""},
        stream_case{"six_digit_address", "ffffff:0102\n", {{0x1FFFFFE, 2}, {0x1FFFFFF, 1}}, "", ""},
        stream_case{"blank_lines_skipped", "\n000001:0102\n\r\n \n", {{2, 2}, {3, 1}}, "", ""},
        bad_word("word_written_in_c", "000000:0x12"),
        bad_word("word_of_five_digits", "000000:12345"), bad_word("colon_missing", "00000012345"),
        bad_word("two_words_on_a_line", "000000:1111 000001:2222"),
        bad_word("address_of_five_digits", "00000:1234"),
        bad_word("address_of_seven_digits", "0000000:1234"),
        bad_word("other_separator", "000000-1234"), bad_word("leading_white_space", " 000000:1234"),
        bad_word("word_missing", "000002:"), bad_word("separator_missing", "000002"),
        bad_word("not_a_number", "xyz:0102"),
        stream_case{"line_too_long",
                    "000001:0102" + std::string(65, ' ') + "\n",
                    {},
                    "Line 1: more than 75 characters, longer than any record\n",
                    "image.a90: line 1: more than 75 characters, longer than any record\n"}),
    case_name);

// Four directories of 150 characters with their slashes make 604, the file name brings it to 613.
// The length is spread over several directories because file systems commonly limit a single name
// to 255.
TEST_F(image_reader_dir, long_path) {
    std::string path;
    for (int i = 0; i < 4; ++i) {
        path += std::string(150, 'd') + "/";
        std::filesystem::create_directories(path);
    }
    path += "image.a90";
    // Guards the point of the test: were the path shortened, the rest would still pass and prove
    // nothing about long ones.
    ASSERT_GT(path.size(), 600u);
    write_file(path, "000003:beef\n000004:0102\n");
    stream s = read_stream(path);
    // Word 3 is bytes 6 and 7, low byte first: beef becomes EF, then BE.
    EXPECT_EQ(s.got, (pairs{{6, 0xEF}, {7, 0xBE}, {8, 2}, {9, 1}}));
    EXPECT_FALSE(s.refused);
}

TEST_F(image_reader_dir, file_that_cannot_be_opened) {
    // open() returns its message instead of throwing, and the reader stays usable: the format
    // still comes from the name. check_image must pass on the same line.
    image_reader image("missing.a90", flash_16k);
    EXPECT_EQ(image.open(), "main: Err opening in_file: missing.a90\n");
    EXPECT_EQ(image.format(), image_format::atmel);
    EXPECT_EQ(check_image("missing.a90", flash_16k), "main: Err opening in_file: missing.a90\n");
}

// A read error is not the end of the file.
TEST_F(image_reader_dir, directory_refused) {
    std::filesystem::create_directories("d.hex");
#ifdef _WIN32
    // Here the open itself fails, so the line is that of a missing file.
    EXPECT_EQ(check_image("d.hex", flash_16k), "main: Err opening in_file: d.hex\n");
#else
    // Opening a directory for reading succeeds on this side and the first read fails. Taken for an
    // end of file, that would make the directory a sound, empty image.
    stream s = read_stream("d.hex");
    EXPECT_EQ(s.got, pairs{});
    EXPECT_EQ(s.out, "Line 1: cannot be read (Is a directory)\n");
    EXPECT_EQ(s.check, "d.hex: line 1: cannot be read (Is a directory)\n");
#endif
}

#ifndef _WIN32
TEST(image_reader, endless_file_refused_at_its_first_line) {
    // The device yields NUL bytes without end and never a line end, so this returns because the
    // reader stops at the length limit; reading up to a line end would never finish.
    EXPECT_EQ(check_image("/dev/zero", flash_16k),
              "/dev/zero: line 1: more than 585 characters, longer than any record\n");
}
#endif

// avr-gcc's builds as avr-objcopy and srec_cat write them, and as linked ELF.
const std::string flash_images = TOLMEKO_FLASH_IMAGES;
// Empty when the build had no avr-gcc; the tests that need its output skip themselves then.
const std::string elf_images = TOLMEKO_ELF_IMAGES;

// For images that must be sound: the check's line has to be empty, and the path is shown if it is
// not.
pairs pairs_of(const std::string &path, image_target target) {
    stream s = read_stream(path, target);
    EXPECT_EQ(s.check, "") << path;
    return s.got;
}

// The pairs laid out as avr-objcopy -O binary does: from the lowest address,
// gaps left 0.
std::string as_binary(const pairs &p, uint32_t &lowest) {
    // Starts at the largest value so that the first pair replaces it. It is also handed back,
    // because the returned bytes no longer tell where they began.
    lowest = UINT32_MAX;
    uint32_t highest = 0;
    for (auto [addr, value] : p) {
        lowest = std::min(lowest, addr);
        highest = std::max(highest, addr);
    }
    // Needed before the size is computed: with no pairs, 0 - 0xFFFFFFFF + 1 wraps to 2 and would
    // give two zero bytes.
    if (p.empty()) return "";
    std::string bytes(highest - lowest + 1, '\0');
    // An image from 0x3800 on starts at index 0 here. Where an address comes twice, the later pair
    // wins.
    for (auto [addr, value] : p) bytes[addr - lowest] = static_cast<char>(value);
    return bytes;
}

// One image file and what it must read as. The address is held separately because the binary
// starts at the lowest byte and would look the same if the image were read to a wrong place.
struct build_case {
    std::string image;
    std::string binary; // avr-objcopy -O binary of the same build
    uint32_t lowest;
    image_target target;
};

TEST(image_reader, avr_gcc_builds_read_as_avr_objcopy_places_them) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    const std::string eeprom_image = TOLMEKO_EEPROM_IMAGE;
    const std::string m16 = flash_images + "/flash_atmega16",
                      boot = flash_images + "/boot_atmega16";
    const std::string fw = elf_images + "/fw", boot2560 = elf_images + "/boot_atmega2560";
    // The boot images test high addresses: 0x3800 lies in the last 2 KiB of a 16 KiB flash, and
    // 0x3E000 is past 64 KiB, where a 16-bit record address alone does not reach. fw.elf appears
    // twice, since the target decides which part of it is given.
    const build_case builds[] = {
        {m16 + ".hex", m16 + ".bin", 0, flash_16k},
        {m16 + "_b5.hex", m16 + ".bin", 0, flash_16k},
        {m16 + "_b255.hex", m16 + ".bin", 0, flash_16k},
        {m16 + "_srec.a90", m16 + ".bin", 0, flash_16k},
        {boot + ".hex", boot + ".bin", 0x3800, flash_16k},
        {boot + "_srec.hex", boot + ".bin", 0x3800, flash_16k},
        {eeprom_image + ".hex", eeprom_image + ".bin", 0, {512, true}},
        {fw + ".elf", fw + "_flash.bin", 0, flash_16k},
        {fw + "_flash.hex", fw + "_flash.bin", 0, flash_16k},
        {fw + ".elf", fw + "_eeprom.bin", 0, {512, true}},
        {fw + "_eeprom.hex", fw + "_eeprom.bin", 0, {512, true}},
        {boot2560 + ".elf", boot2560 + ".bin", 0x3E000, {0x40000, false}},
        {boot2560 + ".hex", boot2560 + ".bin", 0x3E000, {0x40000, false}},
    };
    temp_dir dir;
    for (const build_case &b : builds) {
        SCOPED_TRACE(b.image);
        const pairs got = pairs_of(b.image, b.target);
        uint32_t lowest = 0;
        EXPECT_EQ(as_binary(got, lowest), read_file(b.binary));
        // Catches an image whose bytes are right but shifted as a whole, which the comparison of
        // contents cannot see.
        EXPECT_EQ(lowest, b.lowest);
        // An ELF file is binary; replacing its 0x0A bytes would damage it.
        if (b.image.ends_with(".elf")) continue;
        // Every line end reads the same.
        const std::string text = read_file(b.image), name = b.image.substr(b.image.rfind('.'));
        // The copies keep the original extension, since that is what selects HEX or ATMEL.
        const std::string cr = dir.file("cr" + name), crlf = dir.file("crlf" + name);
        write_file(cr, replaced(text, '\n', "\r"));
        write_file(crlf, replaced(text, '\n', "\r\n"));
        EXPECT_EQ(pairs_of(cr, b.target), got);
        EXPECT_EQ(pairs_of(crlf, b.target), got);
    }
    // The ELF gives what its HEX conversions give, in the same order.
    EXPECT_EQ(pairs_of(fw + ".elf", flash_16k), pairs_of(fw + "_flash.hex", flash_16k));
    EXPECT_EQ(pairs_of(fw + ".elf", {512, true}), pairs_of(fw + "_eeprom.hex", {512, true}));
    EXPECT_EQ(pairs_of(boot2560 + ".elf", {0x40000, false}),
              pairs_of(boot2560 + ".hex", {0x40000, false}));
}

// Overwrites in place, lowest byte first: 62 in two bytes is 3E 00. The range must lie inside the
// string, as the index is not checked, and size may be at most 4, the width of the value.
void put_le(std::string &bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> 8 * i & 0xFF);
}

// Goes from the highest byte down, so 34 00 00 00 gives 0x34, or 52. The cast keeps a byte of 0x80
// or more from being sign-extended where char is signed, which would set all the bits above it.
uint32_t get_le32(const std::string &bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

TEST_F(image_reader_dir, elf_files_refused) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    const std::string elf = read_file(elf_images + "/fw.elf");
    // Offset 28 of a 32-bit ELF header holds the file position of the program headers. It is read
    // from the file, so the test does not depend on where the linker put them.
    const size_t phoff = get_le32(elf, 28);
    const size_t ph0 = phoff, ph1 = phoff + 32; // .text's segment, then .data's
    struct fault {
        const char *what;
        std::string bytes;
    };
    // Each call changes a fresh copy of the good file, so a case holds one fault and its message
    // cannot come from another.
    auto with = [&](size_t at, uint32_t value, int size) {
        std::string bytes = elf;
        put_le(bytes, at, value, size);
        return bytes;
    };
    // Offsets 4 and 5 are the class and byte order, 16 the type, 18 the machine, 42 the size of a
    // program header; inside one, 4 is the file offset and 12 the load address. An offset of size
    // - 1 leaves one byte for a longer segment. Load address 0x10 puts segment 1 inside segment 0,
    // which starts at 0. 0x7FFFF0 + 272 is 0x800100, past 0x800000. The 272 is the size of the
    // firmware's first segment, so a change to the firmware changes that text.
    const fault faults[] = {
        {"not a 32-bit little-endian AVR executable (64-bit)", with(4, 2, 1)},
        {"not a 32-bit little-endian AVR executable (big-endian)", with(5, 2, 1)},
        {"not a 32-bit little-endian AVR executable (type 1, not an executable)", with(16, 1, 2)},
        {"not a 32-bit little-endian AVR executable (machine 62, not AVR's 83)", with(18, 62, 2)},
        {"ELF header cut short", elf.substr(0, 40)},
        {"program headers lie outside the file", with(28, 0xFFFFFF00, 4)},
        {"program header entries of 16 bytes, not 32", with(42, 16, 2)},
        {"segment 0 lies outside the file",
         with(ph0 + 4, static_cast<uint32_t>(elf.size()) - 1, 4)},
        {"segments 0 and 1 overlap", with(ph1 + 12, 0x10, 4)},
        {"segment 0 at 0x7FFFF0 of 272 bytes runs past 0x800000", with(ph0 + 12, 0x7FFFF0, 4)},
    };
    for (const fault &f : faults) {
        SCOPED_TRACE(f.what);
        write_file("fw.elf", f.bytes);
        stream s = read_stream("fw.elf");
        // These faults are found before the first pair is given out, unlike those of a text image,
        // which may come after good lines.
        EXPECT_EQ(s.got, pairs{});
        EXPECT_EQ(s.out, "fw.elf: " + std::string(f.what) + "\n");
        // An ELF fault has no line number and already names the file, so the streamed text and the
        // check's line are the same.
        EXPECT_EQ(s.check, s.out);
    }
}

// End to end: W and w take the linked ELF as it comes.
TEST(image_reader, elf_programs_flash_and_eeprom) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), fw = elf_images + "/fw";
    // The same file serves both commands: W takes its flash part and w its EEPROM part. The erase
    // comes first, in the same run.
    const tool_result r = run_tolmeko(chip, {"E", "W", fw + ".elf", "w", fw + ".elf"});
    // A completed run ends with status 5, not 0.
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("Code write\nFiletype ELF\n"), std::string::npos) << r.out;
    const std::string flash = read_file(fw + "_flash.bin"), eeprom = read_file(fw + "_eeprom.bin");
    // The export covers the whole memory while the binary stops at its last byte, so the
    // comparison covers the length of the binary.
    EXPECT_EQ(sim_export(chip, "flash").substr(0, flash.size()), flash);
    EXPECT_EQ(sim_export(chip, "eeprom").substr(0, eeprom.size()), eeprom);
}

} // namespace

// A .bin file: byte n at address n, whatever it holds (ELF magic included),
// as far as the memory reaches.
TEST(image_reader_raw, bytes_from_address_zero) {
    temp_dir dir;
    const std::string path = dir.file("fw.BIN");
    // The length is given because the text holds a NUL, at which a plain literal would end after
    // four bytes. The upper-case extension shows that case does not matter for .bin either.
    write_file(path, std::string("\x7f"
                                 "ELF\x00\xFF",
                                 6));
    image_reader image(path, flash_16k);
    ASSERT_EQ(image.open(), "");
    // For this extension the magic does not win: a raw dump may begin with any bytes, and these
    // four are data like the rest.
    EXPECT_EQ(image.format(), image_format::raw);
    stream s = read_stream(path);
    EXPECT_EQ(s.got, (pairs{{0, 0x7F}, {1, 'E'}, {2, 'L'}, {3, 'F'}, {4, 0}, {5, 0xFF}}));
    EXPECT_FALSE(s.refused);
    EXPECT_EQ(s.out, "");
    write_file(path, "");
    // An empty file is a sound image without pairs; read_stream has already checked that it is not
    // refused.
    EXPECT_TRUE(read_stream(path).got.empty());
}

TEST(image_reader_raw, more_than_the_memory_is_refused) {
    temp_dir dir;
    const std::string path = dir.file("ee.bin");
    write_file(path, std::string(64, 'x'));
    // Exactly the size of the memory still fits; one byte more is refused below.
    EXPECT_FALSE(read_stream(path, {64, true}).refused);
    write_file(path, std::string(65, 'x'));
    stream s = read_stream(path, {64, true});
    EXPECT_TRUE(s.refused);
    // The stream gives all the bytes that fit before it refuses, so a caller that must write
    // nothing from a bad image has to run check_image first.
    EXPECT_EQ(s.got.size(), 64u);
    EXPECT_EQ(s.out, path + ": more bytes than the 64-byte EEPROM\n");
    // The same 65 bytes against a flash target: the size and the name of the memory in the message
    // both come from the target.
    EXPECT_EQ(read_stream(path, {32, false}).out, path + ": more bytes than the 32-byte flash\n");
}

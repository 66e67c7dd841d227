// Flash instruction bytes and verification failures end to end: the
// simulator's trace of every instruction, and chips already holding data.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

// Splits the simulator's trace into one entry per line, newline removed, so that sent() can match
// from the start of a line.
std::vector<std::string> trace_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// True if some trace line begins with these bytes followed by " ->". Anchoring at position 0 keeps
// the bytes from matching later in a line, and the arrow means the whole instruction was given,
// not a prefix of it. The spelling must match the trace: upper-case hex, single spaces.
bool sent(const std::vector<std::string> &trace, const std::string &bytes) {
    for (const std::string &line : trace)
        if (line.rfind(bytes + " ->", 0) == 0) return true;
    return false;
}

struct page_case {
    const char *chip;
    const char *hex;        // one byte in the last page
    const char *write_page; // the Write Program Memory Page sent for it
};

class last_page_test : public testing::TestWithParam<page_case> {};

TEST_P(last_page_test, write_instruction_carries_the_page_number) {
    temp_dir dir;
    std::string chip = new_chip(dir, GetParam().chip), trace = dir.file("trace");
    write_file(dir.file("last.hex"), GetParam().hex);
    tool_result r = run_tool(TOLMEKO_BIN, {"W", dir.file("last.hex")}, "sim:" + chip, trace);
    EXPECT_EQ(r.status, 5) << r.out;
    std::vector<std::string> lines = trace_lines(trace);
    EXPECT_TRUE(sent(lines, GetParam().write_page));
    // The position in the page is all the load instructions carry.
    EXPECT_TRUE(sent(lines, "40 00 00 FF"));
}

// Byte 0x3FFF is the high byte of word 0x1FFF. With 64-word pages the low six bits drop out,
// leaving 0x1FC0, sent as 1F C0. On the ATmega8, byte 0x1FFF is word 0x0FFF, and 32-word pages
// drop five bits: 0F E0.
INSTANTIATE_TEST_SUITE_P(
    chips, last_page_test,
    testing::Values(page_case{"ATMEGA16", ":013FFF0012AF\n:00000001FF\n", "4C 1F C0 00"},
                    page_case{"ATMEGA8", ":011FFF0012CF\n:00000001FF\n", "4C 0F E0 00"}));

TEST(flash_lines, read_sends_every_word_address_bit) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA103"), trace = dir.file("trace");
    run_tool(TOLMEKO_BIN, {"R", dir.file("d.a90")}, "sim:" + chip, trace);
    std::vector<std::string> lines = trace_lines(trace);
    // 20 reads a word's low byte and 28 its high byte; the next two bytes are the word address,
    // half the byte address. So 0x10000 becomes word 0x8000, the first that needs the top address
    // bit, and 0x1FFFF the high byte of word 0xFFFF.
    EXPECT_TRUE(sent(lines, "20 00 00 00"));
    EXPECT_TRUE(sent(lines, "20 80 00 00")); // byte address 0x10000
    EXPECT_TRUE(sent(lines, "28 FF FF 00")); // byte address 0x1FFFF
}

// Flash bits only go from 1 to 0 without an erase, as on the silicon.
TEST(flash_lines, page_mode_without_erase_fails_the_first_page) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    write_file(dir.file("old.hex"), ":040000001122334452\n:00000001FF\n");
    // The byte at 0x80 lies in the second 128-byte page, so the first page is written and verified
    // while more data follows. That gives "Page write error" and status 11 instead of the last
    // page's ending.
    write_file(dir.file("new.hex"), ":04000000EEDDCCBBAA\n:01008000007F\n:00000001FF\n");
    ASSERT_EQ(run_tolmeko(chip, {"W", dir.file("old.hex")}).status, 5);
    tool_result r = run_tolmeko(chip, {"W", dir.file("new.hex")});
    // Old and new bytes are complements, so the cells keep their AND: 0x11 & 0xEE = 0, and
    // likewise for the other three. Words print high byte first, so EE DD shows as DDEE.
    std::string pass = "addr=0000 wr=DDEE rd=0000\naddr=0001 wr=BBCC rd=0000\n";
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += pass;
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Code write\nFiletype HEX\nLoading file " +
                         dir.file("new.hex") + " in program memory...\n" + ten +
                         "Page write error\nVerify: 2 words of the page did not read back, 2 of "
                         "them with bits at 0 where the image has 1 (was the chip erased?)\n");
    EXPECT_EQ(r.status, 11);
}

TEST(flash_lines, byte_mode_without_erase_stops_at_the_sixth_failure) {
    temp_dir dir;
    std::string chip = new_chip(dir, "AT90S8515");
    // 0x0F & 0xF0 is 0, so a byte written over this fill reads back as 00 and cannot verify.
    write_file(dir.file("old.bin"), std::string(8192, '\x0F'));
    sim_ok({"import", chip, "flash", dir.file("old.bin")});
    std::string hex = ":08000000F0F0F0F0F0F0F0F078\n:00000001FF\n";
    write_file(dir.file("new.hex"), hex);
    tool_result r = run_tolmeko(chip, {"W", dir.file("new.hex")});
    std::string failures;
    // These addresses count bytes, 0 to 5, while the closing line counts words: byte 5 is in word
    // 2, hence 0002.
    for (int a = 0; a < 6; ++a) {
        char line[80];
        snprintf(line, sizeof line, "addr=%03X  code=F0  werify=00\n", a);
        failures += std::string("write_pm: werify don't wait till congruent") + line;
    }
    EXPECT_EQ(
        r.out,
        banner + startup("0x1E 0x93 0x01", "AT90S8515") +
            "Code write\nFiletype HEX\nLoading file " + dir.file("new.hex") +
            " in program memory...\n" + failures +
            "\nErr: Programming NOT complete !    Last addr=0002  MaxAddr=0002\n"
            "Verify: 6 bytes did not read back, 6 of them with bits at 0 where the image has 1 "
            "(was the chip erased?)\nVrok\n");
    EXPECT_EQ(r.status, 3);
    // Nothing is written after the sixth failure.
    EXPECT_EQ(sim_export(chip, "flash").substr(0, 8), std::string(6, '\0') + "\x0F\x0F");
}

} // namespace

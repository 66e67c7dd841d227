// V and v end to end: a match, a difference (the first addresses, the summary,
// status 3, nothing written), only the bytes an image gives, the check before
// the first command; and the everyday round trip R, E W, V in every format
// the read-outs write, for both memories of a 256 KiB ATmega2560.
#include <gtest/gtest.h>

#include "support/tool_run.h"

namespace {

const std::string start_2560 = startup("0x1E 0x98 0x01", "ATMega2560");
const std::string start_328p = startup("0x1E 0x95 0x0F", "ATMega328P");

// Bytes that differ from address to address and from an erased chip.
std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed + (i >> 8) * 7) & 0xFF);
    return bytes;
}

// A chip whose flash and EEPROM hold the patterns.
std::string filled_chip(const temp_dir &dir, const std::string &model, size_t flash,
                        size_t eeprom) {
    const std::string chip = new_chip(dir, model);
    write_file(dir.file("flash.in"), pattern(flash, 1));
    write_file(dir.file("eeprom.in"), pattern(eeprom, 2));
    EXPECT_EQ(run_sim({"import", chip, "flash", dir.file("flash.in")}).status, 0);
    EXPECT_EQ(run_sim({"import", chip, "eeprom", dir.file("eeprom.in")}).status, 0);
    return chip;
}

TEST(verify_run, a_chip_that_holds_the_image) {
    temp_dir dir;
    const std::string chip = filled_chip(dir, "ATMEGA328P", 0x8000, 1024);
    const std::string fw = dir.file("fw.hex"), ee = dir.file("ee.bin");
    write_file(fw, intel_hex(pattern(0x8000, 1).substr(0x100, 40), 0x100));
    write_file(ee, pattern(1024, 2).substr(0, 10));
    const std::string trace = dir.file("trace");
    tool_result r = run_tool(TOLMEKO_BIN, {"V", fw, "v", ee}, "sim:" + chip, trace);
    EXPECT_EQ(r.out, banner + start_328p + "Code verify\nFiletype HEX\nVerifying program memory " +
                         "against file " + fw + " ...\nEndRec\nOk: 40 bytes as in the image\n" +
                         "Data verify\nFiletype BIN\nVerifying EEPROM against file " + ee +
                         " ...\nOk: 10 bytes as in the image\nVrok\n");
    EXPECT_EQ(r.status, 5);
    // Reads only: Read Program Memory (20, 28) and Read EEPROM Memory (A0)
    // after the start-up's Programming Enable and signature reads.
    const std::string t = read_file(trace);
    for (const char *write : {"\n40 ", "\n48 ", "\n4C ", "\nC0 ", "\nC1 ", "\nC2 ", "\nAC 80"})
        EXPECT_EQ(t.find(write), std::string::npos) << write;
}

TEST(verify_run, a_difference_names_the_first_addresses_and_ends_with_status_3) {
    temp_dir dir;
    const std::string chip = filled_chip(dir, "ATMEGA328P", 0x8000, 1024);
    std::string image = pattern(0x8000, 1).substr(0, 64);
    // Seven bytes differ; in four of them the image has a 1 where the chip has 0.
    const std::string chip_flash = sim_export(chip, "flash");
    std::string changed = chip_flash;
    for (size_t at : {3, 10, 11, 20, 30, 40, 63})
        changed[at] = static_cast<char>(at < 20 ? 0 : 0xFF);
    write_file(dir.file("changed.bin"), changed);
    ASSERT_EQ(run_sim({"import", chip, "flash", dir.file("changed.bin")}).status, 0);
    const std::string fw = dir.file("fw.hex");
    write_file(fw, intel_hex(image));
    auto byte = [](const std::string &s, size_t at) {
        char text[4];
        snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(s[at]));
        return std::string(text);
    };
    std::string shown;
    for (size_t at : {3, 10, 11, 20, 30}) {
        char addr[16];
        snprintf(addr, sizeof addr, "%06X", static_cast<unsigned>(at));
        shown += std::string("addr=") + addr + " image=" + byte(image, at) +
                 " chip=" + byte(changed, at) + "\n";
    }
    unsigned zeroed = 0;
    for (size_t at : {3, 10, 11, 20, 30, 40, 63})
        if (static_cast<unsigned char>(image[at]) & ~static_cast<unsigned char>(changed[at]))
            ++zeroed;
    tool_result r = run_tolmeko(chip, {"V", fw, "L", "0x3C"});
    EXPECT_EQ(r.out, banner + start_328p + "Code verify\nFiletype HEX\nVerifying program memory " +
                         "against file " + fw + " ...\nEndRec\n" + shown + "Verify: 7 bytes " +
                         "did not read back, " + std::to_string(zeroed) +
                         " of them with bits at 0 where the image has 1 (was the chip erased?)\n");
    EXPECT_EQ(r.status, 3);
    // The run ended there: nothing written, the lock byte untouched.
    EXPECT_EQ(sim_export(chip, "flash"), changed);
    EXPECT_EQ(sim_show(chip, "lock"), "0xFF");
}

TEST(verify_run, eeprom_difference) {
    temp_dir dir;
    const std::string chip = filled_chip(dir, "ATMEGA328P", 0x8000, 1024);
    const std::string ee = dir.file("ee.hex");
    std::string image = pattern(1024, 2).substr(0x200, 2);
    image[1] = static_cast<char>(image[1] ^ 0x01);
    write_file(ee, intel_hex(image, 0x200));
    tool_result r = run_tolmeko(chip, {"v", ee});
    char line[80];
    snprintf(line, sizeof line, "addr=000201 image=%02X chip=%02X\n",
             static_cast<unsigned char>(image[1]), static_cast<unsigned char>(image[1] ^ 0x01));
    const bool zeroed = static_cast<unsigned char>(image[1]) & 1;
    EXPECT_EQ(r.out, banner + start_328p + "Data verify\nFiletype HEX\nVerifying EEPROM against " +
                         "file " + ee + " ...\nEndRec\n" + line +
                         (zeroed ? "Verify: 1 bytes did not read back, 1 of them with bits at 0 "
                                   "where the image has 1 (was the chip erased?)\n"
                                 : "Verify: 1 bytes did not read back\n"));
    EXPECT_EQ(r.status, 3);
}

// A bad image is refused before the first command, as for W and w.
TEST(verify_run, refused_before_the_first_command) {
    temp_dir dir;
    const std::string chip = filled_chip(dir, "ATMEGA328P", 0x8000, 1024);
    const std::string bad = dir.file("bad.hex"), big = dir.file("big.bin");
    write_file(bad, ":1000\n");
    write_file(big, std::string(1025, 'x'));
    tool_result r = run_tolmeko(chip, {"E", "V", bad});
    EXPECT_EQ(r.out, banner + start_328p + bad + ": line 1: record header incomplete\n");
    EXPECT_EQ(r.status, 1);
    r = run_tolmeko(chip, {"E", "v", big});
    EXPECT_EQ(r.out, banner + start_328p + big + ": more bytes than the 1024-byte EEPROM\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sim_export(chip, "flash"), pattern(0x8000, 1)) << "nothing erased";
}

// Back up, erase, restore, verify: each read-out format written back as it
// is, for the whole 256 KiB flash and the 4 KiB EEPROM.
TEST(verify_run, round_trip_in_every_format_on_a_256k_part) {
    temp_dir dir;
    const std::string original = filled_chip(dir, "ATMEGA2560", 0x40000, 4096);
    for (const char *ext : {"hex", "bin", "a90"}) {
        SCOPED_TRACE(ext);
        const std::string x = dir.file(std::string("x.") + ext);
        const std::string e = dir.file(std::string("e.") + ext);
        tool_result r = run_tolmeko(original, {"R", x, "r", e});
        ASSERT_EQ(r.status, 5) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        const std::string copy = new_chip(dir, "ATMEGA2560");
        r = run_tolmeko(copy, {"E", "W", x, "w", e});
        ASSERT_EQ(r.status, 5) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        r = run_tolmeko(copy, {"V", x, "v", e});
        EXPECT_EQ(r.status, 5) << r.out;
        EXPECT_NE(r.out.find("Ok: 262144 bytes as in the image\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Ok: 4096 bytes as in the image\n"), std::string::npos) << r.out;
        EXPECT_EQ(sim_export(copy, "flash"), pattern(0x40000, 1));
        EXPECT_EQ(sim_export(copy, "eeprom"), pattern(4096, 2));
    }
#if defined(TOLMEKO_SREC_CAT)
    // What other tools read of the HEX read-out is the chip's flash.
    const tool_result r = run_tool(
        TOLMEKO_SREC_CAT, {dir.file("x.hex"), "-Intel", "-o", dir.file("s.bin"), "-Binary"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("s.bin")), pattern(0x40000, 1));
#endif
}

} // namespace

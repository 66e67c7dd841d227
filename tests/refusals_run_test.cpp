// Whatever depends only on the part and the command line is refused before
// the first command runs, so a refused run sends nothing after the start-up;
// and every write that runs is read back.
#include <gtest/gtest.h>

#include <ostream>

#include "support/tool_run.h"

namespace {

const std::string flash_images = TOLMEKO_FLASH_IMAGES; // empty when avr-gcc was not found
const std::string elf_images = TOLMEKO_ELF_IMAGES;

std::string hex_of(const std::string &bytes) {
    return intel_hex(bytes);
}

std::string counting(size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 7 + 1);
    return bytes;
}

struct refusal_case {
    const char *name;
    const char *chip;     // as tolmeko-sim names it
    const char *detected; // the start-up's signature and name
    const char *signature;
    std::vector<std::string> args; // FILE stands for the case's file
    const char *file;              // its name in the test's directory, or an image built
    std::string content;           // written to it; "" for a built image, EMPTY for none
    std::string text;              // after the start-up lines; FILE for the path
    int status;
};

void PrintTo(const refusal_case &c, std::ostream *os) {
    *os << c.name;
}

std::string replaced(std::string text, const std::string &path) {
    for (size_t at; (at = text.find("FILE")) != std::string::npos;) text.replace(at, 4, path);
    return text;
}

const std::string lockout_5f =
    "write_fuse: refused: 0x5F would program RSTDISBL (high fuse bit 7) "
    "and end serial programming; TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n";

class refused_run : public testing::TestWithParam<refusal_case> {};

TEST_P(refused_run, sends_nothing_after_the_start_up) {
    const refusal_case &c = GetParam();
    temp_dir dir;
    std::string path;
    if (!*c.file) {
        // No file: the command line alone is refused.
    } else if (c.content.empty()) {
        if (flash_images.empty()) GTEST_SKIP() << "needs avr-gcc";
        path = std::string(c.file).find("fw") == 0 ? elf_images + "/" + c.file
                                                   : flash_images + "/" + c.file;
    } else {
        path = dir.file(c.file);
        write_file(path, c.content == "EMPTY" ? "" : c.content);
    }
    const std::string chip = new_chip(dir, c.chip);
    const std::string trace = dir.file("trace"), start_trace = dir.file("start");
    // What the start-up alone sends: a run without commands.
    run_tool(TOLMEKO_BIN, {}, "sim:" + new_chip(dir, c.chip), start_trace);
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "FILE" ? path : a);
    const tool_result r = run_tool(TOLMEKO_BIN, args, "sim:" + chip, trace);
    EXPECT_EQ(r.out, banner + startup(c.signature, c.detected) + replaced(c.text, path));
    EXPECT_EQ(r.status, c.status);
    const std::string sent = read_file(trace);
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(sent, read_file(start_trace));
}

const refusal_case m328p = {"", "ATMEGA328P", "ATMega328P", "0x1E 0x95 0x0F", {}, "", "", "", 0};
const refusal_case t85 = {"", "ATTINY85", "ATTiny85", "0x1E 0x93 0x0B", {}, "", "", "", 0};
const refusal_case t13 = {"", "ATTINY13", "ATTiny13", "0x1E 0x90 0x07", {}, "", "", "", 0};
const refusal_case s2333 = {"", "AT90S2333", "AT90S2333", "0x1E 0x91 0x05", {}, "", "", "", 0};
const refusal_case m16 = {"", "ATMEGA16", "ATMega16", "0x1E 0x94 0x03", {}, "", "", "", 0};

refusal_case on(const refusal_case &part, const char *name, std::vector<std::string> args,
                const char *file, std::string content, std::string text, int status) {
    refusal_case c = part;
    c.name = name;
    c.args = std::move(args);
    c.file = file;
    c.content = std::move(content);
    c.text = std::move(text);
    c.status = status;
    return c;
}

const std::string flash_limit = "write_pm: Attempt write over FlashLimit\n";
const std::string end_record = ":00000001FF\n";

INSTANTIATE_TEST_SUITE_P(
    cases, refused_run,
    testing::Values(
        // Data beyond the part.
        on(m328p, "hex_33k_into_32k", {"E", "W", "FILE"}, "big33k.hex", hex_of(counting(33 * 1024)),
           flash_limit, 1),
        on(m328p, "atmel_word_beyond", {"E", "W", "FILE"}, "w.a90", "004000:1234\r\n", flash_limit,
           1),
        on(t13, "eeprom_272_into_64", {"E", "w", "FILE"}, "ee.hex", hex_of(counting(272)),
           "program_dm: address 0x40 is beyond the 64-byte EEPROM of the ATTiny13\n", 1),
        on(t85, "atmega2560_elf", {"E", "W", "FILE"}, "whole_atmega2560.elf", "",
           "FILE: an ELF for the atmega2560, not for the ATTiny85\n", 1),
        // Part-dependent refusals.
        on(m328p, "lockout_fuse_after_erase", {"E", "F", "1", "0x5F"}, "", "", lockout_5f, 2),
        on(m328p, "lockout_fuse_after_a_write",
           {"E", "W", "FILE", "F", "0", "0xE2", "F", "1", "0x5F"}, "fw.hex", hex_of(counting(300)),
           lockout_5f, 2),
        on(s2333, "lock_read_unsupported", {"E", "l"}, "", "", "write_pm: Usupported type\n", 2),
        on(s2333, "fuse_write_unsupported", {"E", "F", "0", "0xE1"}, "", "",
           "write_fuse: Usupported type\n", 2),
        on(m16, "no_fuses_at_the_forced_type", {"T", "AT90S8515", "E", "f", "0"}, "", "",
           "Forced AT90S8515 chip\nwrite_fuse: Usupported type\n", 2),
        // The guard follows the chip on the cable too.
        on(t85, "lockout_of_the_detected_part", {"T", "ATMEGA16", "F", "1", "0x5F"}, "", "",
           "Forced ATMega16 chip\nwrite_fuse: refused: 0x5F would program RSTDISBL (high fuse "
           "bit 7 of the detected ATTiny85) and end serial programming; "
           "TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n",
           2),
        // Empty and cut-short images.
        on(m16, "empty_flash_image", {"E", "W", "FILE"}, "empty.hex", end_record,
           "First records Baaad!\n", 10),
        on(m16, "empty_file", {"E", "W", "FILE"}, "nothing.hex", "EMPTY", "First records Baaad!\n",
           10),
        on(m16, "empty_eeprom_image", {"E", "w", "FILE"}, "empty.hex", end_record,
           "program_dm: FILE holds no data for the EEPROM\n", 10),
        on(m16, "no_end_record", {"E", "W", "FILE"}, "cut.hex",
           ":0400000012345678E8\n:0400040012345678E4\n",
           "FILE: no end-of-file record: the file was cut short\n", 1),
        on(m16, "no_end_record_eeprom", {"E", "w", "FILE"}, "cut.hex", ":0400000012345678E8\n",
           "FILE: no end-of-file record: the file was cut short\n", 1),
        // An ELF built for another part, by its device note or its architecture.
        on(t85, "atmega328p_elf", {"E", "W", "FILE"}, "flash_atmega328p.elf", "",
           "FILE: an ELF for the atmega328p, not for the ATTiny85\n", 1),
        on(t85, "atmega328p_elf_eeprom", {"E", "w", "FILE"}, "flash_atmega328p.elf", "",
           "FILE: an ELF for the atmega328p, not for the ATTiny85\n", 1),
        on(m16, "attiny85_elf_on_the_forced_type", {"T", "ATMEGA328P", "E", "W", "FILE"},
           "flash_attiny85.elf", "",
           "Forced ATMega328P chip\nFILE: an ELF for the attiny85, not for the ATMega328P\n", 1),
        on(t85, "elf_without_note", {"E", "W", "FILE"}, "fw_no_note.elf", "",
           "FILE: an ELF for avr5 parts, not for the ATTiny85 (avr25)\n", 1)),
    testing::PrintToStringParamName());

// A sound ELF for the part, with or without its note, still programs.
TEST(refusals, an_elf_for_the_part_programs) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    for (const char *name : {"fw.elf", "fw_no_note.elf"}) {
        SCOPED_TRACE(name);
        temp_dir dir;
        const std::string chip = new_chip(dir, "ATMEGA16"), path = elf_images + "/" + name;
        const tool_result r = run_tolmeko(chip, {"E", "W", path});
        EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\nCode write\nFiletype ELF\n" +
                             "Loading file " + path + " in program memory...\n" +
                             "..Programm complete.\nVrok\n");
        EXPECT_EQ(r.status, 5);
        const std::string flash = read_file(elf_images + "/fw_flash.bin");
        EXPECT_EQ(sim_export(chip, "flash").substr(0, flash.size()), flash);
    }
}

// A row that lists several parts takes an ELF built for any of them.
TEST(refusals, an_elf_for_a_member_of_a_shared_row_programs) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA169P");
    const std::string path = elf_images + "/fw_atmega169p.elf";
    const tool_result r = run_tolmeko(chip, {"E", "W", path});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("Programm complete.\nVrok\n"), std::string::npos) << r.out;
}

// avr-objcopy without -R .eeprom: W takes the flash part, w the EEPROM part,
// each saying in one line what it left out.
TEST(refusals, combined_hex_gives_each_memory_its_part) {
    if (elf_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), path = elf_images + "/fw_combined.hex";
    const std::string flash = read_file(elf_images + "/fw_flash.bin");
    const std::string eeprom = read_file(elf_images + "/fw_eeprom.bin");
    const tool_result r = run_tolmeko(chip, {"E", "W", path, "w", path});
    const std::string fuses = " and 2 bytes of fuse, lock or signature data (F and L write fuses "
                              "and lock)\n";
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\nCode write\nFiletype HEX\n" +
                         "Left out of this combined HEX: " + std::to_string(eeprom.size()) +
                         " bytes of EEPROM data (w programs them)" + fuses + "Loading file " +
                         path + " in program memory...\n..Extended address\nExtended address\n" +
                         "EndRec\nProgramm complete.\nData write\nFiletype HEX\n" +
                         "Left out of this combined HEX: " + std::to_string(flash.size()) +
                         " bytes of flash data (W programs them)" + fuses + "Loading file " + path +
                         " in EEPROM...\nExtended address\nExtended address\nEndRec\n" +
                         "Last addr=000018\nOk: Programming complete !\nVrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_export(chip, "flash").substr(0, flash.size() + 1), flash + "\xFF");
    EXPECT_EQ(sim_export(chip, "eeprom").substr(0, eeprom.size() + 1), eeprom + "\xFF");
}

// An EEPROM image without data at 0x810000 is EEPROM data from 0, as ever.
TEST(refusals, eeprom_hex_from_zero_keeps_its_meaning) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), path = dir.file("ee.hex");
    write_file(path, intel_hex("\x11\x22\x33"));
    const tool_result r = run_tolmeko(chip, {"w", path});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(r.out.find("Left out"), std::string::npos);
    EXPECT_EQ(sim_export(chip, "eeprom").substr(0, 4), "\x11\x22\x33\xFF");
}

#ifndef _WIN32
// Images are read once, so a pipe or a process substitution programs whole.
TEST(refusals, images_from_a_pipe_are_read_once) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), ee = dir.file("ee.hex");
    const std::string fw = dir.file("fw.hex");
    write_file(ee, intel_hex("\x0A\x0B\x0C"));
    write_file(fw, intel_hex(counting(200)));
    tool_result r = run_tool("/bin/sh", {"-c", "cat '" + ee + "' | '" TOLMEKO_BIN "' w /dev/stdin"},
                             "sim:" + chip);
    EXPECT_EQ(r.out,
              banner + startup_atmega16() +
                  "Data write\nFiletype HEX\nLoading file /dev/stdin in EEPROM...\nEndRec\n" +
                  "Last addr=000003\nOk: Programming complete !\nVrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_export(chip, "eeprom").substr(0, 4), "\x0A\x0B\x0C\xFF");

    r = run_tool("/bin/bash", {"-c", "'" TOLMEKO_BIN "' E W <(cat '" + fw + "')"}, "sim:" + chip);
    EXPECT_EQ(r.status, 5) << r.out;
    // Two pages: one dot between them. The path is the shell's.
    EXPECT_TRUE(
        r.out.starts_with(banner + startup_atmega16() + "Erase\nCode write\nFiletype HEX\n"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with(" in program memory...\n.EndRec\nProgramm complete.\nVrok\n"))
        << r.out;
    EXPECT_EQ(sim_export(chip, "flash").substr(0, 201), counting(200) + "\xFF");
}
#endif

// Only the bytes an image gives are compared: a second image for the same
// page, without an erase between, leaves the first one's bytes alone.
TEST(refusals, verify_compares_only_the_bytes_the_image_gave) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    const std::string pa = dir.file("pa.hex"), pb = dir.file("pb.hex");
    write_file(pa, intel_hex("\x01\x02\x03\x04"));
    write_file(pb, intel_hex("\x05\x06\x07\x08", 4));
    for (const std::string &path : {pa, pb}) {
        const tool_result r = run_tolmeko(chip, {"W", path});
        EXPECT_EQ(r.out, banner + startup_atmega16() + "Code write\nFiletype HEX\nLoading file " +
                             path + " in program memory...\nEndRec\nProgramm complete.\nVrok\n");
        EXPECT_EQ(r.status, 5);
    }
    EXPECT_EQ(sim_export(chip, "flash").substr(0, 9), "\x01\x02\x03\x04\x05\x06\x07\x08\xFF");
}

struct confirm_case {
    const char *name;
    std::vector<std::string> settings, args;
    std::string text; // after the start-up lines
    int status;
    const char *key, *value; // what the chip holds afterwards
};

void PrintTo(const confirm_case &c, std::ostream *os) {
    *os << c.name;
}

class confirmed_write : public testing::TestWithParam<confirm_case> {};

TEST_P(confirmed_write, is_read_back) {
    const confirm_case &c = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16", c.settings), trace = dir.file("trace");
    const tool_result r = run_tool(TOLMEKO_BIN, c.args, "sim:" + chip, trace);
    EXPECT_EQ(r.out, banner + startup_atmega16() + c.text);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(sim_show(chip, c.key), c.value);
    // The write, then the read that confirms it.
    const std::string sent = read_file(trace);
    const size_t write = sent.find("\nAC ");
    ASSERT_NE(write, std::string::npos);
    const std::string after = sent.substr(sent.find('\n', write + 1) + 1, 2);
    EXPECT_TRUE(after == "50" || after == "58") << sent;
}

INSTANTIATE_TEST_SUITE_P(
    cases, confirmed_write,
    testing::Values(
        confirm_case{"fuse_under_lock_mode_3",
                     {"lock=0xFC"},
                     {"F", "0", "0x3F", "f", "0"},
                     "Fuse write\nVerify: the low fuse reads back 0xE1, not 0x3F: bits 0xDE did "
                     "not take\nFuse read\nFuse=e1\nVrok\n",
                     3,
                     "fuse-low",
                     "0xE1"},
        confirm_case{"spien_cannot_be_unprogrammed",
                     {},
                     {"F", "1", "0xB9"},
                     "Fuse write\nVerify: the high fuse reads back 0x99, not 0xB9: bits 0x20 did "
                     "not take\nVrok\n",
                     3,
                     "fuse-high",
                     "0x99"},
        confirm_case{
            "fuse_that_takes", {}, {"F", "0", "0xE4"}, "Fuse write\nVrok\n", 5, "fuse-low", "0xE4"},
        confirm_case{"lock_that_takes", {}, {"L", "0x3C"}, "Lock write\nVrok\n", 5, "lock", "0xFC"},
        confirm_case{"lock_bit_that_cannot_be_unprogrammed",
                     {"lock=0xFC"},
                     {"L", "0x3F"},
                     "Lock write\nVerify: the lock byte reads back 0xFC, not 0xFF: bits 0x03 did "
                     "not take\nVrok\n",
                     3,
                     "lock",
                     "0xFC"}),
    testing::PrintToStringParamName());

// The erase is confirmed by the lock byte and the first flash word.
TEST(refusals, an_erase_is_read_back) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16", {"lock=0xFC"}), trace = dir.file("trace");
    write_file(dir.file("flash.bin"), std::string(16384, '\x12'));
    run_sim({"import", chip, "flash", dir.file("flash.bin")});
    const tool_result r = run_tool(TOLMEKO_BIN, {"E"}, "sim:" + chip, trace);
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\nVrok\n");
    EXPECT_EQ(r.status, 5);
    const std::string sent = read_file(trace);
    const size_t erase = sent.find("AC 80 00 00");
    ASSERT_NE(erase, std::string::npos);
    for (const char *read :
         {"58 00 00 00 -> 00 58 00 FF", "20 00 00 00 -> 00 20 00 FF", "28 00 00 00 -> 00 28 00 FF"})
        EXPECT_NE(sent.find(read, erase), std::string::npos) << read;
}

} // namespace

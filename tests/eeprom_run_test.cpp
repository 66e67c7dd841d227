// EEPROM programming and read-out end to end: the built binary on the
// simulated chip, its exact output and status, and the chip's EEPROM after.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/tool_run.h"

namespace {
const std::string vrok = "Vrok\n";
const std::string ok = "Ok: Programming complete !\n";
const std::string err = "\nErr: Programming NOT complete !    ";
const std::string poll_out = "write_dm: werify don't wait till congruent";
const std::string image = TOLMEKO_EEPROM_IMAGE; // empty when avr-gcc was not found

std::string fmt(const char *format, unsigned a, unsigned b = 0) {
    char text[64];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string loading(const std::string &path, const std::string &type = "HEX") {
    return "Data write\nFiletype " + type + "\nLoading file " + path + " in EEPROM...\n";
}
std::string last_addr(unsigned next) {
    return fmt("Last addr=%06X\n", next);
}
std::string mismatch(unsigned addr, unsigned data, unsigned back) {
    return fmt("addr=%03X  data=%02X  ", addr, data) + fmt("werify=%02X \n", back);
}
std::string dump_lines(const std::string &bytes) {
    std::string out = "Data read\n";
    for (size_t i = 0; i < bytes.size(); ++i)
        out +=
            fmt("addr=%06X  data=%04X\n", static_cast<unsigned>(i), static_cast<uint8_t>(bytes[i]));
    return out;
}

// Whole memories compare as sizes and the first differing address.
::testing::AssertionResult same_bytes(const std::string &got, const std::string &want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    auto at = [&](const std::string &s) {
        return i < s.size() ? fmt("%02X", static_cast<uint8_t>(s[i])) : std::string("end");
    };
    return ::testing::AssertionFailure()
           << got.size() << " bytes, want " << want.size() << "; first difference at 0x" << std::hex
           << i << ": " << at(got) << ", want " << at(want);
}

// One Intel HEX record with its checksum.
std::string record(unsigned addr, const std::string &data, unsigned type = 0) {
    unsigned sum = static_cast<unsigned>(data.size()) + (addr >> 8) + (addr & 0xFF) + type;
    std::string line =
        fmt(":%02X", static_cast<unsigned>(data.size())) + fmt("%04X", addr) + fmt("%02X", type);
    for (char c : data) {
        line += fmt("%02X", static_cast<uint8_t>(c));
        sum += static_cast<uint8_t>(c);
    }
    return line + fmt("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}
const std::string end_record = ":00000001FF\n";

struct chip_row {
    const char *sim_name, *signature, *name;
    unsigned eeprom_size;
};
const chip_row atmega16 = {"ATMEGA16", "0x1E 0x94 0x03", "ATMega16", 512};
const chip_row atmega103 = {"ATMEGA103", "0x1E 0x01 0x01", "ATMega103", 4096};
const chip_row at90s2333 = {"AT90S2333", "0x1E 0x91 0x05", "AT90S2333", 128};
const chip_row at90s8515 = {"AT90S8515", "0x1E 0x93 0x01", "AT90S8515", 512};
const chip_row atmega328p = {"ATMEGA328P", "0x1E 0x95 0x0F", "ATMega328P", 1024};
const chip_row attiny85 = {"ATTINY85", "0x1E 0x93 0x0B", "ATTiny85", 512};
const chip_row atmega1284p = {"ATMEGA1284P", "0x1E 0x97 0x05", "ATMega1284P", 4096};
const chip_row atmega2560 = {"ATMEGA2560", "0x1E 0x98 0x01", "ATMega2560", 4096};

std::string start(const chip_row &c) {
    return banner + startup(c.signature, c.name);
}

// An erased EEPROM of `size` bytes with `bytes` at `at`.
std::string erased_with(unsigned size, unsigned at, const std::string &bytes) {
    std::string e(size, '\xFF');
    e.replace(at, bytes.size(), bytes);
    return e;
}
} // namespace

// The .eeprom section of a real avr-gcc build: "w" then "r" in one run gives
// the section back byte for byte, erased bytes after it, in a file of exactly
// eeprom_size bytes. The image holds 0xFF and 0x7F next to other bytes, the
// values the chips answer while a write is still in progress.
TEST(eeprom_run, avr_gcc_image_reads_back_byte_for_byte) {
    if (image.empty()) GTEST_SKIP() << "needs avr-gcc";
    struct row {
        chip_row c;
        std::string setting;
        std::string built; // the image as avr-gcc built it for this part
    };
    const row rows[] = {{atmega16, "", image},
                        {at90s8515, "", image},
                        {at90s2333, "", image},
                        {atmega103, "", image},
                        {atmega328p, "", image + "_atmega328p"},
                        {attiny85, "", image + "_attiny85"},
                        {atmega1284p, "", image + "_atmega1284p"},
                        {atmega2560, "", image + "_atmega2560"}};
    for (const auto &[c, setting, built] : rows) {
        SCOPED_TRACE(c.name + (" " + setting));
        const std::string section = read_file(built + ".bin");
        ASSERT_EQ(section.size(), 0x53u);
        temp_dir dir;
        std::string chip =
            setting.empty() ? new_chip(dir, c.sim_name) : new_chip(dir, c.sim_name, {setting});
        std::string dump = dir.file("eeprom.bin");
        tool_result r = run_tolmeko(chip, {"w", built + ".hex", "r", dump});
        std::string expected = erased_with(c.eeprom_size, 0, section);
        EXPECT_EQ(r.out, start(c) + loading(built + ".hex") + "EndRec\n" + last_addr(0x53) + ok +
                             dump_lines(expected) + vrok);
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(same_bytes(read_file(dump), expected));
        EXPECT_TRUE(same_bytes(sim_export(chip, "eeprom"), expected));
    }
}

// The ATMega103's 4096 bytes are reached whole; on a 512-byte chip the same
// image is refused before the first command runs.
TEST(eeprom_run, addresses_beyond_512_and_beyond_the_chip) {
    if (image.empty()) GTEST_SKIP() << "needs avr-gcc";
    const std::string section = read_file(image + ".bin");
    const std::string high = image + "_f80.hex";
    temp_dir dir;

    std::string big = new_chip(dir, atmega103.sim_name);
    tool_result r = run_tolmeko(big, {"w", high});
    EXPECT_EQ(r.out, start(atmega103) + loading(high) + "EndRec\n" + last_addr(0xFD3) + ok + vrok);
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(same_bytes(sim_export(big, "eeprom"), erased_with(4096, 0xF80, section)));

    std::string small = new_chip(dir, atmega16.sim_name);
    r = run_tolmeko(small, {"w", high, "l"});
    EXPECT_EQ(r.out,
              start(atmega16) +
                  "program_dm: address 0xF80 is beyond the 512-byte EEPROM of the ATMega16\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(sim_export(small, "eeprom"), std::string(512, '\xFF')));

    // Nor are the bytes before the refused one written.
    std::string tiny = new_chip(dir, at90s2333.sim_name);
    std::string file = dir.file("edge.hex");
    write_file(file, record(0x7E, "\x11\x22\x33") + end_record);
    r = run_tolmeko(tiny, {"w", file});
    EXPECT_EQ(r.out,
              start(at90s2333) +
                  "program_dm: address 0x80 is beyond the 128-byte EEPROM of the AT90S2333\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(sim_export(tiny, "eeprom"), std::string(128, '\xFF')));
}

// Cells that never program: each costs the whole poll, whose message shares
// the line with the mismatch report. Five let the file run to its end, the
// sixth stops it; either way the run goes on and ends with status 3.
TEST(eeprom_run, mismatches) {
    struct row {
        std::string bad_cells;
        std::string mismatch_lines;
        unsigned next;
        std::string eeprom_from_0x10;
    };
    std::string lines5, lines6;
    for (unsigned a : {0x10, 0x12, 0x14, 0x16, 0x18}) lines5 += poll_out + mismatch(a, a, 0xFF);
    // The sixth stops the file before its end record is read.
    lines6 = lines5 + poll_out + mismatch(0x19, 0x19, 0xFF);
    lines5 += "EndRec\n";
    const row rows[] = {
        {"bad-eeprom=0x10,0x12,0x14,0x16,0x18", lines5, 0x1C,
         "\xFF\x11\xFF\x13\xFF\x15\xFF\x17\xFF\x19\x1A\x1B"},
        {"bad-eeprom=0x10,0x12,0x14,0x16,0x18,0x19", lines6, 0x1A,
         "\xFF\x11\xFF\x13\xFF\x15\xFF\x17\xFF\xFF\xFF\xFF"},
    };
    std::string data;
    for (char b = 0x10; b < 0x1C; ++b) data += b;
    for (const row &c : rows) {
        SCOPED_TRACE(c.bad_cells);
        temp_dir dir;
        std::string chip = new_chip(dir, atmega16.sim_name, {c.bad_cells});
        std::string file = dir.file("cells.hex");
        write_file(file, record(0x10, data) + end_record);
        tool_result r = run_tolmeko(chip, {"w", file, "l"});
        EXPECT_EQ(r.out, start(atmega16) + loading(file) + c.mismatch_lines + last_addr(c.next) +
                             err + "Lock read\nLock=ff\n" + vrok);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(sim_export(chip, "eeprom").substr(0x10, 12), c.eeprom_from_0x10);
    }
}

// A chip that already holds data: writing the erased value over it and the
// value after it both take, on the chips that answer 0xFF and 0x7F while busy.
TEST(eeprom_run, busy_values_over_old_data) {
    for (const chip_row &c : {atmega16, at90s8515, at90s2333}) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::string chip = new_chip(dir, c.sim_name);
        std::string zeros = dir.file("zeros.hex"), mixed = dir.file("mixed.hex");
        write_file(zeros, record(0x20, std::string(8, '\0')) + end_record);
        const std::string values("\xFF\x7F\xFF\xFF\x7F\x7F\x12\xFF", 8);
        write_file(mixed, record(0x20, values) + end_record);
        tool_result r = run_tolmeko(chip, {"w", zeros, "w", mixed});
        EXPECT_EQ(r.out, start(c) + loading(zeros) + "EndRec\n" + last_addr(0x28) + ok +
                             loading(mixed) + "EndRec\n" + last_addr(0x28) + ok + vrok);
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(
            same_bytes(sim_export(chip, "eeprom"), erased_with(c.eeprom_size, 0x20, values)));
    }
}

// A cell being written reads as one of two values: the AT90S8515 0x80, then
// 0x7F; the AT90S2333 0x00, then 0xFF; the ATMega103 0x80, then 0x7F. A byte
// equal to either waits the full write time, where polling would end at once
// and send the next byte to a busy chip.
TEST(eeprom_run, either_busy_value_waits_the_full_time) {
    struct row {
        chip_row chip;
        std::string values;
    };
    const row rows[] = {
        {at90s8515, std::string("\x80\x80\x7F\x80\x12\x7F\x80\x34", 8)},
        {at90s2333, std::string("\x00\x00\xFF\x00\x12\xFF\x00\x34", 8)},
        {atmega103, std::string("\x80\x80\x7F\x80\x12\x7F\x80\x34", 8)},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.chip.name);
        temp_dir dir;
        std::string chip = new_chip(dir, c.chip.sim_name);
        std::string file = dir.file("busy.hex");
        write_file(file, record(0x40, c.values) + end_record);
        tool_result r = run_tolmeko(chip, {"w", file});
        EXPECT_EQ(r.out, start(c.chip) + loading(file) + "EndRec\n" + last_addr(0x48) + ok + vrok);
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(same_bytes(sim_export(chip, "eeprom"),
                               erased_with(c.chip.eeprom_size, 0x40, c.values)));
    }
}

// A target at 2.7 V takes up to 20 ms for an AT90S byte where 4 ms hold at
// 5 V; bytes that cannot be polled still take.
TEST(eeprom_run, at90s_writes_at_low_supply_voltage) {
    for (const chip_row &c : {at90s8515, at90s2333}) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::string chip = new_chip(dir, c.sim_name, {"slow=4.5"});
        std::string file = dir.file("slow.hex");
        const std::string values("\x7F\x80\x00\xFF\x7F\x80\x00\xFF", 8);
        write_file(file, record(0x10, values) + end_record);
        tool_result r = run_tolmeko(chip, {"w", file});
        EXPECT_EQ(r.out, start(c) + loading(file) + "EndRec\n" + last_addr(0x18) + ok + vrok);
        EXPECT_EQ(r.status, 5);
        EXPECT_TRUE(
            same_bytes(sim_export(chip, "eeprom"), erased_with(c.eeprom_size, 0x10, values)));
    }
}

TEST(eeprom_run, image_forms) {
    struct row {
        const char *name;
        std::string content, type, messages;
        unsigned next;
        std::string tail;
        int status;
        unsigned at;
        std::string written;
    };
    const row rows[] = {
        // Word n of an ATMEL file goes to 2n (low byte) and 2n + 1.
        {"words.a90", "000010:abcd\n000002:0a0d\n", "ATMEL", "", 0x06, ok, 5, 0x04,
         "\x0D\x0A" + std::string(26, '\xFF') + "\xCD\xAB"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::string chip = new_chip(dir, atmega16.sim_name);
        std::string file = dir.file(c.name);
        write_file(file, c.content);
        tool_result r = run_tolmeko(chip, {"w", file, "l"});
        EXPECT_EQ(r.out, start(atmega16) + loading(file, c.type) + c.messages + last_addr(c.next) +
                             c.tail + "Lock read\nLock=ff\n" + vrok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(same_bytes(sim_export(chip, "eeprom"), erased_with(512, c.at, c.written)));
    }
}

// The instructions carry address bits 8 to 11, and every read-out address is
// sent as it is.
TEST(eeprom_run, address_bytes_on_the_wire) {
    temp_dir dir;
    std::string chip = new_chip(dir, atmega103.sim_name);
    std::string file = dir.file("one.hex"), trace = dir.file("trace");
    write_file(file, record(0xA55, "\x5A") + end_record);
    tool_result r =
        run_tool(TOLMEKO_BIN, {"w", file, "r", dir.file("out.bin")}, "sim:" + chip, trace);
    EXPECT_EQ(r.status, 5);
    std::string t = read_file(trace);
    EXPECT_NE(t.find("C0 0A 55 5A ->"), std::string::npos);
    EXPECT_NE(t.find("A0 0A 55 00 ->"), std::string::npos);
    EXPECT_NE(t.find("A0 0F FF 00 ->"), std::string::npos);
    EXPECT_TRUE(same_bytes(read_file(dir.file("out.bin")), erased_with(4096, 0xA55, "\x5A")));
}

// The dump is whole on disk also when a later command ends the run: here a
// W of the dump itself, which is read only when it runs and is no HEX file.
TEST(eeprom_run, dump_is_whole_when_a_later_command_ends_the_run) {
    temp_dir dir;
    std::string chip = new_chip(dir, at90s2333.sim_name);
    // Raw bytes under a name that W reads as Intel HEX.
    std::string file = dir.file("lines.hex"), dump = dir.file("out.dat");
    const std::string bytes("\x0A\x0D\x0D\x0A\x1A\x00", 6);
    write_file(file, record(0x00, bytes) + end_record);
    tool_result r = run_tolmeko(chip, {"w", file, "r", dump, "W", dump});
    const std::string expected = erased_with(128, 0, bytes);
    EXPECT_EQ(r.out, start(at90s2333) + loading(file) + "EndRec\n" + last_addr(6) + ok +
                         dump_lines(expected) + "Code write\n" + dump +
                         ": line 4: record header incomplete\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_bytes(read_file(dump), expected));
}

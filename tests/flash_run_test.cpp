// Flash programming and read-out end to end: the built tolmeko on simulated
// chips, with avr-gcc images and files srec_cat wrote or reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

const std::string images = TOLMEKO_FLASH_IMAGES;  // empty when avr-gcc was not found
constexpr bool srec_images = TOLMEKO_SREC_IMAGES; // srec_cat's renderings were made too

std::string image(const std::string &name) {
    return images + "/" + name;
}

std::string dots(size_t n) {
    return std::string(n, '.');
}

std::string loading(const std::string &path, const char *type = "HEX") {
    return std::string("Filetype ") + type + "\nLoading file " + path + " in program memory...\n";
}

// The flash a chip holds after programming `bin` at `at` into erased flash.
std::string erased_with(const std::string &bin, uint32_t size, uint32_t at = 0) {
    std::string flash(size, '\xFF');
    flash.replace(at, bin.size(), bin);
    return flash;
}

// Byte mode's closing line for a contiguous image of n bytes from 0.
std::string byte_mode_ok(size_t n) {
    char line[80];
    snprintf(line, sizeof line, "\nOk: Programming complete !    Last addr=%04X  MaxAddr=%04X\n",
             static_cast<unsigned>((n - 1) >> 1), static_cast<unsigned>((n - 1) >> 1));
    return dots((n + 1) / 32) + line;
}

struct chip_case {
    const char *sim_name;
    const char *mcu;
    const char *signature;
    const char *name;
    uint32_t flash_size;
    uint32_t page_bytes; // 0: byte mode
};

void PrintTo(const chip_case &c, std::ostream *os) {
    *os << c.sim_name;
}

const chip_case atmega16 = {"ATMEGA16", "atmega16", "0x1E 0x94 0x03", "ATMega16", 16384, 128};
const chip_case atmega8 = {"ATMEGA8", "atmega8", "0x1E 0x93 0x07", "ATMega8", 8192, 64};
const chip_case at90s8515 = {"AT90S8515", "at90s8515", "0x1E 0x93 0x01", "AT90S8515", 8192, 0};
const chip_case attiny13 = {"ATTINY13", "attiny13", "0x1E 0x90 0x07", "ATTiny13", 1024, 32};
const chip_case atmega328p = {"ATMEGA328P", "atmega328p", "0x1E 0x95 0x0F",
                              "ATMega328P", 32768,        128};
const chip_case attiny85 = {"ATTINY85", "attiny85", "0x1E 0x93 0x0B", "ATTiny85", 8192, 64};
const chip_case atmega1284p = {"ATMEGA1284P", "atmega1284p", "0x1E 0x97 0x05",
                               "ATMega1284P", 131072,        256};

// What programming prints for an image of n bytes from 0, with `end` printed
// by the reader at its end record.
std::string programmed(const chip_case &c, size_t n, const std::string &end) {
    if (c.page_bytes == 0) {
        std::string ok = byte_mode_ok(n);
        return ok.insert(ok.find('\n'), end);
    }
    return dots((n + c.page_bytes - 1) / c.page_bytes - 1) + end + "Programm complete.\n";
}

class firmware_test : public testing::TestWithParam<chip_case> {
  protected:
    temp_dir dir;
    void SetUp() override {
        if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    }
    std::string start() const { return banner + startup(GetParam().signature, GetParam().name); }
    std::string base() const { return image(std::string("flash_") + GetParam().mcu); }
};

TEST_P(firmware_test, programs_avr_objcopy_hex_and_reads_it_back) {
    const chip_case &c = GetParam();
    std::string chip = new_chip(dir, c.sim_name);
    std::string bin = read_file(base() + ".bin");
    ASSERT_GT(bin.size(), 256u); // many pages
    std::string dump = dir.file("dump.a90");
    tool_result r = run_tolmeko(chip, {"E", "W", base() + ".hex", "R", dump});
    EXPECT_EQ(r.out, start() + "Erase\nCode write\n" + loading(base() + ".hex") +
                         programmed(c, bin.size(), "EndRec\n") +
                         "Code read\nDownloading program memory into file " + dump + " ...\n" +
                         dots(c.flash_size / 128) + "Vrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_export(chip, "flash"), erased_with(bin, c.flash_size));

    // srec_cat's rendering of the same flash, but for its upper case and LF.
    if (!srec_images) return;
    std::string ours = read_file(dump), theirs;
    for (char ch : read_file(base() + "_full.a90"))
        theirs += ch == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(tolower(ch)));
    EXPECT_EQ(ours, theirs);
}

TEST_P(firmware_test, other_writers_give_the_same_flash) {
    if (!srec_images) GTEST_SKIP() << "needs srec_cat";
    const chip_case &c = GetParam();
    std::string bin = read_file(base() + ".bin");
    const std::string srec_a90 = dir.file("srec.a90"); // the reader wants the extension a90
    write_file(srec_a90, read_file(base() + "_srec.a90"));
    for (const std::string &path : {base() + "_b5.hex", base() + "_b255.hex", srec_a90}) {
        SCOPED_TRACE(path);
        std::string chip = new_chip(dir, c.sim_name);
        tool_result r = run_tolmeko(chip, {"W", path});
        bool atmel = path == srec_a90;
        EXPECT_EQ(r.out, start() + "Code write\n" + loading(path, atmel ? "ATMEL" : "HEX") +
                             (atmel ? "" : "Extended address\n") +
                             programmed(c, bin.size(), atmel ? "" : "EndRec\n") + "Vrok\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(sim_export(chip, "flash"), erased_with(bin, c.flash_size));
    }
}

#ifdef TOLMEKO_SREC_CAT
TEST_P(firmware_test, srec_cat_reads_the_dump) {
    const chip_case &c = GetParam();
    std::string chip = new_chip(dir, c.sim_name);
    std::string dump = dir.file("dump.a90"), back = dir.file("back.bin");
    run_tolmeko(chip, {"W", base() + ".hex", "R", dump});
    tool_result r = run_tool(TOLMEKO_SREC_CAT, {dump, "-Atmel_Generic_BE", "-o", back, "-binary"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(back), erased_with(read_file(base() + ".bin"), c.flash_size));
}
#endif

INSTANTIATE_TEST_SUITE_P(chips, firmware_test,
                         testing::Values(atmega16, atmega8, at90s8515, attiny13, atmega328p,
                                         attiny85, atmega1284p),
                         [](const testing::TestParamInfo<chip_case> &info) {
                             return std::string(info.param.mcu);
                         });

// A target at 2.7 V takes up to 20 ms for an AT90S flash byte where 4 ms hold
// at 5 V; the bytes a busy cell reads as (0x7F on the AT90S8515) still take.
TEST(flash_run, at90s_byte_writes_at_low_supply_voltage) {
    temp_dir dir;
    std::string chip = new_chip(dir, at90s8515.sim_name, {"slow=4.5"});
    const std::string bytes("\x7F\x7F\x12\x7F\x7F\x34\x7F\x7F", 8);
    const std::string file = dir.file("slow.hex");
    write_file(file, intel_hex(bytes));
    tool_result r = run_tolmeko(chip, {"W", file});
    EXPECT_EQ(r.out, banner + startup(at90s8515.signature, at90s8515.name) + "Code write\n" +
                         loading(file) + programmed(at90s8515, bytes.size(), "EndRec\n") +
                         "Vrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_export(chip, "flash"), erased_with(bytes, 8192));
}

// A boot loader's image, with avr-objcopy's start record (03) or srec_cat's
// extended linear address (04) and start address (05) records.
TEST(flash_run, boot_loader_with_start_records) {
    if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    std::string bin = read_file(image("boot_atmega16.bin"));
    for (const std::string name : {"boot_atmega16.hex", "boot_atmega16_srec.hex"}) {
        SCOPED_TRACE(name);
        bool srec = name.find("srec") != std::string::npos;
        if (srec && !srec_images) continue;
        std::string chip = new_chip(dir, "ATMEGA16");
        std::string path = image(name);
        tool_result r = run_tolmeko(chip, {"W", path});
        EXPECT_EQ(r.out, banner + startup_atmega16() + "Code write\n" + loading(path) +
                             (srec ? "Extended address\n" : "") +
                             "EndRec\nProgramm complete.\nVrok\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(sim_export(chip, "flash"), erased_with(bin, 16384, 0x3800));
    }
}

// A whole flash as ATMEL lines "aaaaaa:wwww" in lower case, each ending in
// CR LF as a read-out writes them.
std::string atmel_lines(const std::string &flash) {
    std::string out;
    for (uint32_t w = 0; w < flash.size() / 2; ++w) {
        char line[32];
        snprintf(line, sizeof line, "%06x:%02x%02x\r\n", w, static_cast<uint8_t>(flash[2 * w + 1]),
                 static_cast<uint8_t>(flash[2 * w]));
        out += line;
    }
    return out;
}

// An image that fills the ATmega2560's flash: every page written, the pages
// above 64 K words in their place, and the whole flash read out.
void whole_flash(const std::string &path, const char *type) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA2560"), dump = dir.file("dump.a90");
    const std::string bin = read_file(image("whole_atmega2560.bin"));
    ASSERT_EQ(bin.size(), 262144u);
    tool_result r = run_tolmeko(chip, {"E", "W", path, "R", dump});
    // Each extended address record the reader meets says so.
    for (size_t at; (at = r.out.find("Extended address\n")) != std::string::npos;)
        r.out.erase(at, 17);
    EXPECT_EQ(r.out, banner + startup("0x1E 0x98 0x01", "ATMega2560") + "Erase\nCode write\n" +
                         loading(path, type) + dots(1023) +
                         (std::string(type) == "HEX" ? "EndRec\n" : "") +
                         "Programm complete.\nCode read\nDownloading program memory into file " +
                         dump + " ...\n" + dots(2048) + "Vrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(sim_export(chip, "flash") == bin);
    EXPECT_TRUE(read_file(dump) == atmel_lines(bin));
}

// The same bytes as ATMEL lines, which reach 256 KiB with their six-digit
// word addresses.
TEST(flash_run, whole_256k_flash_from_an_atmel_file) {
    if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    const std::string path = dir.file("whole.a90"); // the reader wants the extension a90
    write_file(path, atmel_lines(read_file(image("whole_atmega2560.bin"))));
    whole_flash(path, "ATMEL");
}

TEST(flash_run, whole_256k_flash_from_avr_objcopy_hex) {
    if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    whole_flash(image("whole_atmega2560.hex"), "HEX");
}

// After the read-out the chip runs; the next instruction must find it back in
// programming mode.
TEST(flash_run, commands_after_a_read_out) {
    if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    std::string hex = image("flash_atmega16.hex");
    std::string first = dir.file("first.a90"), second = dir.file("second.a90");
    std::string eeprom = dir.file("eeprom.bin");
    ASSERT_EQ(run_tolmeko(chip, {"W", hex}).status, 5);
    const std::string eeprom_bytes = read_file(image("flash_atmega16.bin")).substr(0, 512);
    write_file(dir.file("eeprom_in.bin"), eeprom_bytes);
    sim_ok({"import", chip, "eeprom", dir.file("eeprom_in.bin")});

    tool_result r = run_tolmeko(chip, {"R", first, "R", second, "r", eeprom});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(read_file(second), read_file(first));
    EXPECT_EQ(read_file(eeprom), eeprom_bytes);

    std::string erased = new_chip(dir, "ATMEGA16");
    r = run_tolmeko(erased, {"R", first, "E", "W", hex});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_export(erased, "flash"),
              erased_with(read_file(image("flash_atmega16.bin")), 16384));
}

TEST(flash_run, read_out_reaches_the_whole_128k_flash) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA103");
    std::string flash;
    for (uint32_t a = 0; a < 131072; ++a) flash += static_cast<char>((a >> 8) ^ (a * 7));
    write_file(dir.file("flash.bin"), flash);
    sim_ok({"import", chip, "flash", dir.file("flash.bin")});
    std::string dump = dir.file("dump.a90");
    tool_result r = run_tolmeko(chip, {"R", dump});
    EXPECT_EQ(r.out, banner + startup("0x1E 0x01 0x01", "ATMega103") +
                         "Code read\nDownloading program memory into file " + dump + " ...\n" +
                         dots(1024) + "Vrok\n");
    EXPECT_EQ(r.status, 5);
    std::string expected;
    for (uint32_t w = 0; w < 65536; ++w) {
        char line[32];
        snprintf(line, sizeof line, "%06x:%02x%02x\r\n", w, static_cast<uint8_t>(flash[2 * w + 1]),
                 static_cast<uint8_t>(flash[2 * w]));
        expected += line;
    }
    EXPECT_EQ(read_file(dump), expected);
}

struct end_case {
    const char *name;
    const char *sim_chip;
    std::vector<std::string> settings;
    std::string hex;         // written to image.hex
    std::string after_start; // stdout after the start-up lines and "Code write\n" + loading line
    int status;              // 1, 2 and 10: refused before the first command, and so
                             // after the start-up lines alone
};

std::string repeated(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string ten_passes = repeated("addr=0008 wr=FFAA rd=FFFF\n", 10);
// A cell that never programs holds its 1s: nothing an erase would mend.
const std::string one_word_lost = "Verify: 1 words of the page did not read back\n";

class flash_end_test : public testing::TestWithParam<end_case> {};

TEST_P(flash_end_test, prints_and_ends) {
    temp_dir dir;
    const end_case &c = GetParam();
    std::string chip = new_chip(dir, c.sim_chip, c.settings);
    std::string path = dir.file("image.hex");
    write_file(path, c.hex);
    std::string trace = dir.file("trace");
    tool_result r = run_tool(TOLMEKO_BIN, {"W", path}, "sim:" + chip, trace);
    std::string start =
        std::string(c.sim_chip) == "ATMEGA16"   ? startup_atmega16()
        : std::string(c.sim_chip) == "ATMEGA8"  ? startup("0x1E 0x93 0x07", "ATMega8")
        : std::string(c.sim_chip) == "ATTINY13" ? startup("0x1E 0x90 0x07", "ATTiny13")
                                                : startup("0x1E 0x93 0x01", "AT90S8515");
    const bool refused = c.status == 1 || c.status == 2 || c.status == 10;
    EXPECT_EQ(r.out,
              banner + start + (refused ? "" : "Code write\n" + loading(path)) + c.after_start);
    EXPECT_EQ(r.status, c.status);
    // Nothing may be written when the run is refused before its first command.
    if (refused) {
        std::string sent = read_file(trace);
        EXPECT_EQ(sent.find("\n4"), std::string::npos) << sent;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, flash_end_test,
    testing::Values(
        end_case{"empty_page_mode", "ATMEGA16", {}, "", "First records Baaad!\n", 10},
        end_case{"empty_byte_mode", "AT90S8515", {}, ":00000001FF\n", "First records Baaad!\n", 10},
        end_case{"page_beyond_flash",
                 "ATMEGA8",
                 {},
                 ":0120000011CE\n:00000001FF\n",
                 "write_pm: Attempt write over FlashLimit\n",
                 1},
        end_case{"byte_beyond_flash",
                 "AT90S8515",
                 {},
                 ":0120000011CE\n:00000001FF\n",
                 "write_pm: Attempt write over FlashLimit\n",
                 1},
        end_case{"last_page_fails",
                 "ATMEGA16",
                 {"bad-flash=0x10"},
                 ":01001000AA45\n:00000001FF\n",
                 "EndRec\n" + ten_passes + "Page write error last\n" + one_word_lost,
                 12},
        end_case{"page_fails",
                 "ATMEGA16",
                 {"bad-flash=0x10"},
                 ":01001000AA45\n:01008000007F\n:00000001FF\n",
                 ten_passes + "Page write error\n" + one_word_lost,
                 11}),
    [](const testing::TestParamInfo<end_case> &info) { return std::string(info.param.name); });

} // namespace

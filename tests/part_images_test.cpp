// avr-gcc's images for parts across the catalogue, E W R in the test's own
// process on each part's simulated model: the flash holds what avr-objcopy
// made of the image, and the read-out holds the flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/sim_run.h"
#include "support/tool_run.h"

namespace {
const std::string images = TOLMEKO_PART_IMAGES; // empty when avr-gcc was not found

// The mcu field picks the image files and names the test, model picks the simulated chip, and
// signature and detected go into the expected start-up text.
struct image_case {
    const char *mcu, *model, *signature, *detected;
    // Both sizes are in bytes, while the read-out's addresses count 16-bit words.
    uint32_t flash, page_bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// image_case; without it a failure would show the struct as raw bytes.
void PrintTo(const image_case &c, std::ostream *os) {
    *os << c.mcu;
}

// clang-format off
const image_case cases[] = {
    {"atmega32u4",  "ATMEGA32U4",  "0x1E 0x95 0x87", "ATMega32U4",           32768, 128},
    {"atmega16u2",  "ATMEGA16U2",  "0x1E 0x94 0x89", "ATMega16U2",           16384, 128},
    {"attiny861",   "ATTINY861",   "0x1E 0x93 0x0D", "ATTiny861/861A",        8192,  64},
    {"attiny167",   "ATTINY167",   "0x1E 0x94 0x87", "ATTiny167",            16384, 128},
    {"attiny1634",  "ATTINY1634",  "0x1E 0x94 0x12", "ATTiny1634/1634R",     16384,  32},
    {"atmega169p",  "ATMEGA169P",  "0x1E 0x94 0x05", "ATMega169/169P/169PA", 16384, 128},
    {"atmega2561",  "ATMEGA2561",  "0x1E 0x98 0x02", "ATMega2561",          262144, 256},
    {"at90usb1286", "AT90USB1286", "0x1E 0x97 0x82", "AT90USB1286/1287",    131072, 256},
    {"at90can128",  "AT90CAN128",  "0x1E 0x97 0x81", "AT90CAN128",          131072, 256},
};
// clang-format on

// The ATMEL lines a read-out writes for a whole flash.
std::string a90_lines(const std::string &flash) {
    std::string out;
    char line[32];
    for (size_t w = 0; w < flash.size() / 2; ++w) {
        // Flash holds each word low byte first but the line shows the high byte first: bytes 0C 94
        // at word 0 become "000000:940c".
        snprintf(line, sizeof line, "%06x:%02x%02x\r\n", static_cast<unsigned>(w),
                 static_cast<uint8_t>(flash[2 * w + 1]), static_cast<uint8_t>(flash[2 * w]));
        out += line;
    }
    return out;
}

class part_image : public testing::TestWithParam<image_case> {};

TEST_P(part_image, erase_write_and_read_back) {
    const image_case &c = GetParam();
    if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    const std::string base = images + "/flash_" + c.mcu;
    if (!std::filesystem::exists(base + ".hex"))
        GTEST_SKIP() << "avr-gcc does not know -mmcu=" << c.mcu;
    // Only the .hex goes to the tool; the .bin is the independent reference, so a mistake in
    // reading the HEX records shows up as a difference.
    const std::string bin = read_file(base + ".bin");
    ASSERT_GT(bin.size(), 2 * c.page_bytes); // several pages
    temp_dir dir;
    sim_run sim(c.model);
    const std::string dump = dir.file("dump.a90");
    sim_result r = sim.commands({"E", "W", base + ".hex", "R", dump});
    // Rounds up so that a partly filled last page counts: 300 bytes in 128-byte pages make 3
    // pages, for which two dots are expected before EndRec.
    const size_t pages = (bin.size() + c.page_bytes - 1) / c.page_bytes;
    EXPECT_EQ(r.out, startup(c.signature, c.detected) + "Erase\nCode write\nFiletype HEX\n" +
                         "Loading file " + base + ".hex in program memory...\n" +
                         std::string(pages - 1, '.') + "EndRec\nProgramm complete.\n" +
                         "Code read\nDownloading program memory into file " + dump + " ...\n" +
                         std::string(c.flash / 128, '.') + "Vrok\n");
    EXPECT_EQ(r.status, 5);
    // Everything past the image must still read as erased, FF, so a stray write beyond its end
    // fails the comparison too.
    std::string flash(c.flash, '\xFF');
    flash.replace(0, bin.size(), bin);
    const auto &chip = sim.chip().flash;
    EXPECT_TRUE(std::string(chip.begin(), chip.end()) == flash);
    EXPECT_TRUE(read_file(dump) == a90_lines(flash));
}

INSTANTIATE_TEST_SUITE_P(mcus, part_image, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<image_case> &info) {
                             // Test names allow no slashes or spaces and must be unique, which
                             // rules out the detected text.
                             return std::string(info.param.mcu);
                         });
} // namespace

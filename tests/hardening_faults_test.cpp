// Faults in the middle of a run on the simulator (cable pulled, MISO stuck,
// chip dropping out of programming mode) for every command that talks to the
// chip: the run ends with a non-success status and says why, and a read-out
// leaves no file that looks like a whole chip.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tool_run.h"

namespace {

// An image of `count` bytes counting up from `first`.
std::string counting_image(uint32_t count, uint8_t first) {
    std::string bytes;
    for (uint32_t i = 0; i < count; ++i) bytes += static_cast<char>(first + i);
    return intel_hex(bytes);
}

struct fault_case {
    const char *name;
    const char *chip;
    std::vector<std::string> args; // "IMG" is the image, "OUT" the read-out file
    const char *last_line;         // how the run ends
    int status;
};

void PrintTo(const fault_case &c, std::ostream *os) {
    *os << c.name;
}

// Start-up takes some 400 port accesses; each command below runs for over
// 37,000 more, so a fault at 30,000 or 36,000 lands inside it. An erase
// is two instructions and a wait, so it is given 400 times.
const std::vector<std::string> erases(400, "E");

const fault_case cases[] = {
    {"erase", "ATMEGA16", erases, "Chip not answering", 1},
    {"flash_page_mode", "ATMEGA16", {"W", "IMG"}, "Chip not answering", 1},
    {"flash_byte_mode", "AT90S8515", {"W", "IMG"}, "Chip not answering", 1},
    {"eeprom_write", "ATMEGA16", {"w", "IMG"}, "Chip not answering", 1},
    {"flash_read_out", "ATMEGA16", {"R", "OUT"}, "Incomplete out_file removed: ", 1},
    {"eeprom_read_out", "ATMEGA16", {"r", "OUT"}, "Incomplete out_file removed: ", 1},
    {"flash_read_out_byte_mode_chip",
     "AT90S2333",
     {"R", "OUT"},
     "Incomplete out_file removed: ",
     1},
};

const char *const faults[] = {"unplug-at=30000", "miso-stuck-at=30000", "reset-glitch-at=30000",
                              "unplug-at=6000", "reset-glitch-at=36000"};

std::string last_line(const std::string &out) {
    size_t end = out.size();
    while (end && out[end - 1] == '\n') --end;
    size_t begin = out.rfind('\n', end - 1);
    return out.substr(begin == std::string::npos ? 0 : begin + 1, end - begin - 1);
}

class mid_run_fault : public testing::TestWithParam<std::tuple<fault_case, const char *>> {};

TEST_P(mid_run_fault, ends_unsuccessfully_and_says_why) {
    const auto &[c, fault] = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, c.chip, {fault});
    const std::string image = dir.file("image.hex"), out = dir.file("out.bin");
    // As much as the smallest memory written here takes: the EEPROM's 512 bytes.
    write_file(image, counting_image(c.args[0] == "w" ? 512 : 2048, 0x10));
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "IMG" ? image : a == "OUT" ? out : a);
    const tool_result r = run_tolmeko(chip, args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(last_line(r.out).find(c.last_line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Vrok"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(hardening, mid_run_fault,
                         testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(faults)),
                         [](const auto &info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param);
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A fuse or lock read that arrives after the fault must not print a value.
// At 27,030 the fault lands outside a fuse read's answer byte: one inside it
// changes bits that no echo checks.
TEST(mid_run_fault, fuse_and_lock_reads_print_no_value_after_the_fault) {
    for (const char *fault : {"unplug-at=27030", "miso-stuck-at=27030", "reset-glitch-at=27030"}) {
        SCOPED_TRACE(fault);
        temp_dir dir;
        const std::string chip = new_chip(dir, "ATMEGA16", {fault});
        std::vector<std::string> args;
        for (int i = 0; i < 200; ++i) args.insert(args.end(), {"f", "0", "l"});
        const tool_result r = run_tolmeko(chip, args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(last_line(r.out).find("Chip not answering: "), std::string::npos) << r.out;
        // Every value printed is the chip's own.
        for (size_t at = r.out.find("Fuse="); at != std::string::npos;
             at = r.out.find("Fuse=", at + 1))
            EXPECT_EQ(r.out.substr(at, 8), "Fuse=e1\n");
    }
}

} // namespace

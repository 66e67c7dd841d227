// The number parsing of the fuse and lock commands and of TOLMEKO_TARGET_HZ,
// and the up-front check of the command line.
#include <gtest/gtest.h>

#include <vector>

#include "cli/command_line.h"

TEST(parse_hex, takes_what_a_scanf_hex_conversion_takes) {
    struct row {
        const char *text;
        bool ok;
        uint32_t value;
    };
    const row rows[] = {
        {"CF", true, 0xCF},   {"0xCF", true, 0xCF},  {"0Xcf", true, 0xCF},
        {"  cf", true, 0xCF}, {"1cfz", true, 0x1CF}, {"-1", true, 0xFFFFFFFF},
        {"+10", true, 0x10},  {"0x", true, 0},       {"0xg", true, 0},
        {"", false, 0},       {"zz", false, 0},      {"x1", false, 0},
        {"-", false, 0},      {" -0x", true, 0},     {"FFFFFFFF", true, 0xFFFFFFFF},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        uint32_t v = 12345;
        EXPECT_EQ(parse_hex(r.text, v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

TEST(parse_target_hz, decimal_digits_only_from_1_khz_to_20_mhz) {
    struct row {
        const char *text;
        uint32_t hz; // 0: refused
    };
    const row rows[] = {
        {"1000000", 1000000},
        {"128000", 128000},
        {"1000", 1000},
        {"20000000", 20000000},
        {"0016000000", 16000000},
        {"999", 0},
        {"20000001", 0},
        {"0", 0},
        {"", 0},
        {" 1000000", 0},
        {"1000000 ", 0},
        {"+1000000", 0},
        {"-1000000", 0},
        {"1e6", 0},
        {"0x100000", 0},
        {"8MHz", 0},
        {"99999999999999999999999", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        uint32_t hz = 12345;
        const std::string problem = parse_target_hz(r.text, hz);
        EXPECT_EQ(hz, r.hz ? r.hz : 12345u);
        EXPECT_EQ(problem, r.hz ? ""
                                : std::string("TOLMEKO_TARGET_HZ '") + r.text +
                                      "' is not the target's clock in Hz (1000 to 20000000)\n");
    }
}

TEST(check_command_line, names_the_command_and_what_is_missing_or_wrong) {
    struct row {
        std::vector<const char *> args;
        const char *problem;
    };
    const row rows[] = {
        {{"E", "W", "a.hex", "F", "0", "0xCF", "f", "1", "L", "3C", "l", "r", "e.bin", "R", "f.a90",
          "w", "x"},
         ""},
        {{"W"}, "main: command W: file name missing\n"},
        {{"E", "w"}, "main: command w: file name missing\n"},
        {{"R"}, "main: command R: file name missing\n"},
        {{"r"}, "main: command r: file name missing\n"},
        {{"F", "0"}, "main: command F: fuse value missing\n"},
        {{"F"}, "main: command F: fuse number missing\n"},
        {{"F", "q", "1"}, "main: command F: fuse number 'q' is not a hexadecimal number\n"},
        {{"Fuse", "0", "zz"}, "main: command F: fuse value 'zz' is not a hexadecimal number\n"},
        {{"f"}, "main: command f: fuse number missing\n"},
        {{"L", "lock"}, "main: command L: lock value 'lock' is not a hexadecimal number\n"},
        {{"T"}, "main: option T: chip type name missing\n"},
        {{"T", "ATMEGA16", "L"}, "main: command L: lock value missing\n"},
        // A file name is whatever the next argument is, even a command letter.
        {{"W", "E"}, ""},
        // The check stops where the loop stops: at an unknown letter.
        {{"E", "x", "F"}, ""},
        {{"E", "", "W"}, ""},
        {{"E", "T", "F"}, ""},
    };
    for (const row &r : rows) {
        std::vector<const char *> argv = {"tolmeko"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(r.problem);
        EXPECT_EQ(check_command_line(static_cast<int>(argv.size()), argv.data()), r.problem);
    }
}

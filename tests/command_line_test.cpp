// The number parsing of the fuse and lock commands and of TOLMEKO_TARGET_HZ,
// and the up-front check of the command line.
#include <gtest/gtest.h>

#include <vector>

#include "cli/command_line.h"

// The limit is on the digits and not on the value: "000" is refused although it is zero, while the
// prefix does not count, so "0xCF" passes. The whole text must be used up, which is why "cf " and
// "1cfz" fail after a good start.
TEST(parse_hex, takes_a_whole_byte_of_one_or_two_digits) {
    struct row {
        const char *text;
        bool ok;
        uint32_t value;
    };
    const row rows[] = {
        {"CF", true, 0xCF}, {"0xCF", true, 0xCF},   {"0Xcf", true, 0xCF}, {"0", true, 0},
        {"1", true, 1},     {"0x1", true, 1},       {"ff", true, 0xFF},   {"00", true, 0},
        {"", false, 0},     {"0x", false, 0},       {"100", false, 0},    {"1FF", false, 0},
        {"-1", false, 0},   {"+1", false, 0},       {"  cf", false, 0},   {"cf ", false, 0},
        {"12.5", false, 0}, {"CFzz", false, 0},     {"1cfz", false, 0},   {"zz", false, 0},
        {"x1", false, 0},   {"0xg", false, 0},      {"0x0x1", false, 0},  {"0xFFFFFFFFF", false, 0},
        {"000", false, 0},  {"FFFFFFFF", false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // No byte can be 12345, so finding it afterwards proves that the variable was not written.
        uint32_t v = 12345;
        EXPECT_EQ(parse_hex(r.text, v), r.ok);
        // A refused text must leave the caller's variable alone. The zeros in the refused rows are
        // therefore not compared.
        EXPECT_EQ(v, r.ok ? r.value : 12345u);
    }
}

// The function returns the problem text, empty on success, and hands the clock back through its
// second argument. Both limits are inclusive: 1000 and 20000000 pass, their neighbours 999 and
// 20000001 do not.
TEST(parse_target_hz, decimal_digits_only_from_1_khz_to_20_mhz) {
    struct row {
        const char *text;
        // Zero can serve as the mark because it lies below the range and is never a valid result.
        uint32_t hz; // 0: refused
    };
    // Leading zeros are allowed and do not mean octal: "0016000000" gives 16000000. The row of
    // nines does not fit in 64 bits and must be refused, not wrapped into the range.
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
        // The message quotes the text as it was given, blanks included, so " 1000000" shows its
        // leading space between the quotes.
        EXPECT_EQ(problem, r.hz ? ""
                                : std::string("TOLMEKO_TARGET_HZ '") + r.text +
                                      "' is not the target's clock in Hz (1000 to 20000000)\n");
    }
}

// An empty result means the line may run. The test creates none of the files its rows name, so a
// line passes on its form alone.
TEST(check_command_line, names_the_command_and_what_is_missing_or_wrong) {
    const std::string not_hex = "' is not a hexadecimal number\n";
    const std::string too_long = "' is longer than two hexadecimal digits\n";
    struct row {
        std::vector<const char *> args;
        std::string problem;
    };
    // Each command takes its arguments before the next letter is looked at: in "W a.hex a.hex" the
    // second name stands where a command should and is unknown. T counts only as the first
    // argument, so "E T ATMEGA16" is refused. For a value, a wrong character outranks the length:
    // "CFzz" has four characters but is reported as not hexadecimal.
    const row rows[] = {
        // The usage text's sample, and every command.
        {{"T", "ATMEGA16", "E", "W", "selfprog.hex", "F", "0", "0xCF", "F", "1", "0x1", "L",
          "0x3C"},
         ""},
        {{"E", "W", "a.hex", "F", "0", "0xCF", "f", "1", "L", "3C", "l", "r", "e.bin", "R", "f.a90",
          "w", "x"},
         ""},
        // Only the first character names the command.
        {{"Erase", "Fuse", "1", "ff", "lock"}, ""},
        {{"Tx", "ATMEGA8", "E"}, ""},
        // A file name is whatever the next argument is, even a command letter.
        {{"W", "E"}, ""},
        {{"W"}, "main: command W: file name missing\n"},
        {{"E", "w"}, "main: command w: file name missing\n"},
        {{"R"}, "main: command R: file name missing\n"},
        {{"r"}, "main: command r: file name missing\n"},
        {{"F", "0"}, "main: command F: fuse value missing\n"},
        {{"F"}, "main: command F: fuse number missing\n"},
        {{"f"}, "main: command f: fuse number missing\n"},
        {{"T"}, "main: option T: chip type name missing\n"},
        {{"T", "ATMEGA16", "L"}, "main: command L: lock value missing\n"},
        // "fw.hex" is a fuse read whose number is missing.
        {{"EW", "fw.hex"}, "main: command f: fuse number missing\n"},
        // Values that are not one whole byte.
        {{"F", "q", "1"}, "main: command F: fuse number 'q" + not_hex},
        {{"Fuse", "0", "zz"}, "main: command F: fuse value 'zz" + not_hex},
        {{"L", "lock"}, "main: command L: lock value 'lock" + not_hex},
        {{"F", "0", "0x"}, "main: command F: fuse value '0x" + not_hex},
        {{"F", "0", "100"}, "main: command F: fuse value '100" + too_long},
        {{"F", "0", "1FF"}, "main: command F: fuse value '1FF" + too_long},
        {{"F", "0", "-1"}, "main: command F: fuse value '-1" + not_hex},
        {{"F", "0", "0xFFFFFFFFF"}, "main: command F: fuse value '0xFFFFFFFFF" + too_long},
        {{"F", "0", "12.5"}, "main: command F: fuse value '12.5" + not_hex},
        {{"F", "0", "CFzz"}, "main: command F: fuse value 'CFzz" + not_hex},
        {{"F", "0", " CF"}, "main: command F: fuse value ' CF" + not_hex},
        {{"F", "100", "CF"}, "main: command F: fuse number '100" + too_long},
        {{"f", "-1"}, "main: command f: fuse number '-1" + not_hex},
        {{"f", ""}, "main: command f: fuse number '" + not_hex},
        {{"L", "0x"}, "main: command L: lock value '0x" + not_hex},
        {{"E", "L", "0x3C", "L", "3CC"}, "main: command L: lock value '3CC" + too_long},
        // An unknown letter anywhere refuses the line, the commands before it too.
        {{"E", "x", "W", "fw.hex"}, "Unknown keyswitch\n"},
        {{"e"}, "Unknown keyswitch\n"},
        {{"-E"}, "Unknown keyswitch\n"},
        {{""}, "Unknown keyswitch\n"},
        {{"E", ""}, "Unknown keyswitch\n"},
        {{"t", "ATMEGA16"}, "Unknown keyswitch\n"},
        {{"E", "T", "ATMEGA16"}, "Unknown keyswitch\n"},
        {{"T", "ATMEGA16", "1"}, "Unknown keyswitch\n"},
        {{"W", "a.hex", "a.hex"}, "Unknown keyswitch\n"},
        // The first fault on the line is the one named.
        {{"E", "x", "F"}, "Unknown keyswitch\n"},
        {{"F", "0", "100", "x"}, "main: command F: fuse value '100" + too_long},
    };
    for (const row &r : rows) {
        // The check gets the vector as main would get it, with the program's name in front, so the
        // row's first argument is argv[1].
        std::vector<const char *> argv = {"tolmeko"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        std::string line;
        // Quotes around each argument keep an empty one or a leading blank visible in a failure
        // report.
        for (const char *a : r.args) line += std::string(" '") + a + "'";
        SCOPED_TRACE(line);
        // The vector has no null pointer after its last element, unlike main's argv. The check
        // must find a missing argument from the count, as reading argv[argc] would run past the
        // end.
        EXPECT_EQ(check_command_line(static_cast<int>(argv.size()), argv.data()), r.problem);
    }
}

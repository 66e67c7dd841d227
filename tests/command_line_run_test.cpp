// The up-front check end to end: a refused command line ends with status 1
// after the start-up, and the chip gets nothing but the start-up's instructions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/tool_run.h"

namespace {
// Programming enable and the three signature reads of an ATMega16.
const std::string startup_trace = "AC 53 00 00 -> 00 AC 53 00\n"
                                  "30 00 00 00 -> 00 30 00 1E\n"
                                  "30 00 01 00 -> 00 30 00 94\n"
                                  "30 00 02 00 -> 00 30 00 03\n";
} // namespace

// One chip serves the whole row table, so a write that slips through in one row stays in it for
// the check after the loop. Each row also has its own trace, which catches an instruction that
// leaves the chip's contents as they were.
TEST(command_line_run, a_refused_line_leaves_the_chip_untouched) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    // Flash that an erase or a write would change.
    write_file(dir.file("flash.bin"), std::string(16384, '\x5A'));
    sim_ok({"import", chip, "flash", dir.file("flash.bin")});
    const std::string image = dir.file("fw.hex");
    // A readable image under the name the W rows give, so their refusal comes from the argument
    // before W and not from an absent file.
    write_file(image, intel_hex("\x0C\x94\x2A\x11"));
    // Taken after the import, so that the import itself does not count as a change.
    const std::string shown = sim_ok({"show", chip}).out;

    const std::string not_hex = "' is not a hexadecimal number\n";
    const std::string too_long = "' is longer than two hexadecimal digits\n";
    struct row {
        std::vector<std::string> args;
        std::string problem;
    };
    // Many rows put a valid E before the fault. If commands ran as they were parsed, the erase
    // would be sent before the fault was found, and the trace would be longer than the start-up's.
    const row rows[] = {
        {{"E", "F", "0", "0x"}, "main: command F: fuse value '0x" + not_hex},
        {{"E", "F", "0", "100"}, "main: command F: fuse value '100" + too_long},
        {{"F", "0", "1FF"}, "main: command F: fuse value '1FF" + too_long},
        {{"F", "0", "-1"}, "main: command F: fuse value '-1" + not_hex},
        {{"F", "0", "0xFFFFFFFFF"}, "main: command F: fuse value '0xFFFFFFFFF" + too_long},
        {{"F", "0", "12.5"}, "main: command F: fuse value '12.5" + not_hex},
        {{"F", "0", "CFzz"}, "main: command F: fuse value 'CFzz" + not_hex},
        {{"E", "L", "0x"}, "main: command L: lock value '0x" + not_hex},
        {{"E", "x", "W", image}, "Unknown keyswitch\n"},
        {{"EW", "fw.hex"}, "main: command f: fuse number missing\n"},
        {{"E", "e"}, "Unknown keyswitch\n"},
        {{"-E"}, "Unknown keyswitch\n"},
        {{"E", "", "W", image}, "Unknown keyswitch\n"},
    };
    for (const row &c : rows) {
        std::string line;
        for (const std::string &a : c.args) line += " '" + a + "'";
        SCOPED_TRACE(line);
        const std::string trace = dir.file("trace");
        // The rows share one trace name. A trace left by the row before would equal the expected
        // one and hide a run that wrote none.
        std::remove(trace.c_str());
        tool_result r = run_tool(TOLMEKO_BIN, c.args, "sim:" + chip, trace);
        EXPECT_EQ(r.out, banner + startup_atmega16() + c.problem + usage_text);
        EXPECT_EQ(r.status, 1);
        std::string sent = read_file(trace);
        std::erase(sent, '\r'); // a text file on Windows
        EXPECT_EQ(sent, startup_trace);
    }
    EXPECT_EQ(sim_ok({"show", chip}).out, shown);
    EXPECT_EQ(sim_export(chip, "flash"), std::string(16384, '\x5A'));
}

// The values the check lets through reach the chip as written.
TEST(command_line_run, whole_bytes_are_written_as_given) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    // The values mix both prefix cases, lower-case digits and the one-digit 0x0, which must reach
    // the fuse as a full zero byte before E4 replaces it.
    tool_result r = run_tolmeko(chip, {"F", "0x0", "e4", "F", "1", "0X89", "L", "3c", "l"});
    EXPECT_EQ(r.out, banner + startup_atmega16() +
                         "Fuse write\nFuse write\nLock write\nLock read\nLock=fc\nVrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_show(chip, "fuse-low"), "0xE4");
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0x89");
    // 3C is written but FC comes back, here and in the read above: the top two bits read as ones,
    // 0x3C | 0xC0 = 0xFC.
    EXPECT_EQ(sim_show(chip, "lock"), "0xFC");
}

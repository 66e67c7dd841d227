// End to end through the built binary on the simulator: start-up, the type
// option, the command loop's texts and exit statuses, and the erase.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/parts.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

namespace {
// Last line of a run whose commands all went through. The tests below pair it with exit status 5,
// while usage without arguments gives 0 and the failures give 1 or 2.
const std::string vrok = "Vrok\n";

// Every row the seed's list leaves out, on lines of its form within 80
// columns, as the tests' table names the rows.
std::string other_types() {
    // The leading space and the comma after each name let the search for " name," match whole
    // names only: ATMega16 is found here, but a name such as ATMega163 is not hidden by it. The
    // spelling must be that of the table's detected names.
    const std::string first = " AT90S2333, AT90S4433, AT90S8515, AT90S1200, ATMega103, ATMega603,"
                              " ATMega16, ATTiny13,";
    std::string lines, line, last;
    for (const test_part &p : test_parts) {
        const std::string name = p.detected;
        // Only neighbouring rows are compared with last, so rows that share a detected name must
        // stand together in the table to be listed once.
        if (name == last || first.find(" " + name + ",") != std::string::npos) continue;
        last = name;
        // The 2 is the ", " before the name, and a line may reach 79 characters: 68 + 2 + 9 still
        // fits, 69 + 2 + 9 starts a new line. The full line gets no comma at its end.
        if (!line.empty() && line.size() + 2 + name.size() > 79) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? " " : ", ") + name;
    }
    // The loop stores a line only when the next name overflows it, so the last one is added here.
    return lines + line + "\n";
}

struct run_fixture : ::testing::Test {
    // Must stay ahead of chip, whose initialiser uses it: members are initialised in the order
    // they are declared. Googletest builds a new fixture for each test, so no test sees another's
    // chip.
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
};
} // namespace

TEST_F(run_fixture, no_arguments_shows_usage_after_start_up) {
    tool_result r = run_tolmeko(chip, {});
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Argument absent\n" + usage_text);
    // An unknown keyswitch prints the same usage text but ends with 1, so the status tells the two
    // apart.
    EXPECT_EQ(r.status, 0);
}

TEST(run, cable_absent_or_unpowered_ends_at_the_cable_test) {
    const struct {
        const char *state, *hint;
    } cases[] = {
        {"cable=absent", "Hint: no cable on this port: check the plug and TOLMEKO_PORT\n"},
        {"cable=unpowered",
         "Hint: cable plugged in, target unpowered: switch on the target's supply\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        temp_dir dir;
        std::string chip = new_chip(dir, "ATMEGA16", {c.state});
        tool_result r = run_tolmeko(chip, {});
        // Comparing the whole output also shows that the run stops here, with no attempt to enable
        // the chip's programming interface.
        EXPECT_EQ(r.out, banner + cable_missing + c.hint);
        EXPECT_EQ(r.status, 1);
    }
}

// In the test's process: a whole run with the binary's own start-up and
// command loop, so that a table of many parts stays quick.
TEST(run, detects_every_chip_of_the_table_by_signature) {
    for (const test_part &c : test_parts) {
        SCOPED_TRACE(c.name);
        char signature[32];
        snprintf(signature, sizeof signature, "0x%02X 0x%02X 0x%02X", c.signature[0],
                 c.signature[1], c.signature[2]);
        sim_result r = sim_run(c.name).commands({"E"});
        // The simulator is given the part by name, but the program must print the detected
        // spelling, which it can only get from the three signature bytes.
        EXPECT_EQ(r.out, startup(signature, c.detected) + "Erase\n" + vrok);
        EXPECT_EQ(r.status, 5);
    }
}

TEST(run, unknown_chip_needs_the_type_option) {
    temp_dir dir;
    std::string chip = new_chip(dir, "unknown");
    tool_result r = run_tolmeko(chip, {"E"});
    // The two messages are searched for as one piece, so nothing may be printed between them; the
    // erase that was asked for is not reached.
    EXPECT_NE(r.out.find("Don't recognize this chip type\nmain: Type undefined. Abort.\n"),
              std::string::npos);
    EXPECT_EQ(r.status, 1);

    // The option does not skip detection: the chip is still reported as unknown first, and the
    // forced type is then used for the erase.
    r = run_tolmeko(chip, {"T", "ATMEGA16", "E"});
    EXPECT_NE(r.out.find("Don't recognize this chip type\nForced ATMega16 chip\nErase\nVrok\n"),
              std::string::npos);
    EXPECT_EQ(r.status, 5);
}

TEST_F(run_fixture, type_option) {
    struct row {
        std::vector<std::string> args;
        std::string tail;
        int status;
    };
    // Eight names in fixed order, then the rest of the table. other_types() leaves out these
    // eight, so a name added here must be added to its list too.
    const std::string invalid_tail = "Valid types: AT90S2333, AT90S4433, AT90S8515\n"
                                     " AT90S1200, ATMega103, ATMega603, ATMega16, ATTiny13\n" +
                                     other_types();
    // The type name is matched without regard to case, but as a whole: ATMEGA16x is invalid.
    // Keyswitches go by their first letter, so Tx and Erase work, while a small t does not. T
    // counts only ahead of the commands. In the row E, x, W the bad x is reported before E runs
    // and before the file name that W lacks.
    const row rows[] = {
        {{"T", "atmega16"}, "Forced ATMega16 chip\n" + vrok, 5},
        {{"Tx", "ATMEGA8", "E"}, "Forced ATMega8 chip\nErase\n" + vrok, 5},
        {{"T", "ATMEGA4809", "E"}, "Invalid type: ATMEGA4809\n" + invalid_tail, 1},
        {{"T", std::string(1000, 'a')},
         "Invalid type: " + std::string(1000, 'a') + "\n" + invalid_tail,
         1},
        {{"T", "ATMEGA16x"}, "Invalid type: ATMEGA16x\n" + invalid_tail, 1},
        {{"t", "ATMEGA16"}, "Unknown keyswitch\n" + usage_text, 1},
        {{"E", "T", "ATMEGA16"}, "Unknown keyswitch\n" + usage_text, 1},
        {{"Erase", "E"}, "Erase\nErase\n" + vrok, 5},
        {{"E", "x", "W"}, "Unknown keyswitch\n" + usage_text, 1},
        {{""}, "Unknown keyswitch\n" + usage_text, 1},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        // All rows share one chip. The erases among them leave its signature alone, so the
        // start-up text stays the same.
        tool_result r = run_tolmeko(chip, c.args);
        EXPECT_EQ(r.out, banner + startup_atmega16() + c.tail);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(run, a_command_line_with_a_missing_or_unreadable_value_sends_nothing) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    // The whole text of show, compared again after the last row.
    std::string fuses_before = sim_ok({"show", chip}).out;
    struct row {
        std::vector<std::string> args;
        std::string problem;
    };
    // Four rows put a valid E first: if the arguments were checked only as each command ran, the
    // chip would be erased before the error was found.
    const row rows[] = {
        {{"E", "F", "0"}, "main: command F: fuse value missing\n"},
        {{"E", "F", "0", "zz"}, "main: command F: fuse value 'zz' is not a hexadecimal number\n"},
        {{"E", "L", "nope"}, "main: command L: lock value 'nope' is not a hexadecimal number\n"},
        {{"E", "W"}, "main: command W: file name missing\n"},
        {{"T"}, "main: option T: chip type name missing\n"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.problem);
        std::string trace = dir.file("trace");
        tool_result r = run_tool(TOLMEKO_BIN, c.args, "sim:" + chip, trace);
        EXPECT_EQ(r.out, banner + startup_atmega16() + c.problem + usage_text);
        EXPECT_EQ(r.status, 1);
        // Start-up reads the signature; nothing after it reaches the chip.
        std::string t = read_file(trace);
        // AC 80 starts the chip erase instruction and AC A0 the low fuse write, the first things E
        // and F would send.
        EXPECT_EQ(t.find("AC 80"), std::string::npos);
        EXPECT_EQ(t.find("AC A0"), std::string::npos);
    }
    EXPECT_EQ(sim_ok({"show", chip}).out, fuses_before);
}

TEST(run, erase_clears_flash_and_eeprom) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    // Both memories are filled completely, 16384 and 512 bytes, with values other than FF, since a
    // new chip is already blank and would pass without any erase.
    write_file(dir.file("flash.bin"), std::string(16384, '\x12'));
    write_file(dir.file("eeprom.bin"), std::string(512, '\x34'));
    sim_ok({"import", chip, "flash", dir.file("flash.bin")});
    sim_ok({"import", chip, "eeprom", dir.file("eeprom.bin")});
    tool_result r = run_tolmeko(chip, {"E"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_export(chip, "flash"), std::string(16384, '\xFF'));
    EXPECT_EQ(sim_export(chip, "eeprom"), std::string(512, '\xFF'));
}

TEST(run, start_seq_resyncs_a_chip_that_is_out_of_step) {
    temp_dir dir;
    // An offset of K costs K resync pulses, so 31 gets in step at attempt 32, well within the 65
    // allowed. The output must not differ from that of a chip in step at once.
    for (int offset : {1, 7, 31}) {
        SCOPED_TRACE(offset);
        std::string chip = new_chip(dir, "ATMEGA16", {"sync-offset=" + std::to_string(offset)});
        tool_result r = run_tolmeko(chip, {"E"});
        EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\n" + vrok);
        EXPECT_EQ(r.status, 5);
    }
}

TEST(run, a_chip_that_never_answers_ends_with_status_2) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16", {"sync=never"});
    std::string trace = dir.file("trace");
    tool_result r = run_tool(TOLMEKO_BIN, {"E"}, "sim:" + chip, trace);
    const std::string lead = banner +
                             "ByteBlaster found!\nTrying enable chip programming interface\n"
                             "start_seq: Device programming interface not enabled (";
    // Only the text before and after the value in brackets is compared; the value itself is left
    // open.
    EXPECT_EQ(r.out.substr(0, lead.size()), lead);
    const std::string tail = ")\n" + miso_low_hint;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(r.status, 2);
    // 65 attempts of 32 bits, each followed by a 32-bit signature read that
    // looks for a part which does not echo, and 64 resync pulses between
    // them: 4224 bits, which the chip frames as 132 instructions.
    const std::string t = read_file(trace);
    // Each traced instruction is one line, so newlines count instructions. The number is tied to
    // the retry limit: 64 attempts would give 64 * 64 + 63 = 4159 bits, or 129 full instructions.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 132);
}

TEST(run, stuck_miso_is_never_in_step) {
    for (const char *fault : {"miso=high", "miso=low"}) {
        SCOPED_TRACE(fault);
        temp_dir dir;
        std::string chip = new_chip(dir, "ATMEGA16", {fault});
        tool_result r = run_tolmeko(chip, {"E"});
        std::string expected =
            std::string("start_seq: Device programming interface not enabled (") +
            (fault[5] == 'h' ? "FF)\n" + miso_high_hint : "00)\n" + miso_low_hint);
        EXPECT_EQ(r.out, banner + "ByteBlaster found!\nTrying enable chip programming interface\n" +
                             expected);
        EXPECT_EQ(r.status, 2);
    }
}

// RSTDISBL programmed: RESET no longer reaches the chip, which drives nothing.
TEST(run, a_programmed_rstdisbl_gets_the_hint_that_names_it) {
    temp_dir dir;
    // A programmed fuse bit reads 0, and RSTDISBL is the top bit of this part's high fuse: 0x5F
    // has it clear, where 0xDF would leave RESET working.
    std::string chip = new_chip(dir, "ATTINY85", {"fuse-high=0x5F"});
    tool_result r = run_tolmeko(chip, {"E"});
    EXPECT_EQ(r.out, banner + "ByteBlaster found!\nTrying enable chip programming interface\n" +
                         "start_seq: Device programming interface not enabled (FF)\n" +
                         miso_high_hint);
    EXPECT_EQ(r.status, 2);
}

#ifndef _WIN32
// The whole run: the banner, one line saying what failed and what mends it,
// status 1; no access is tried.
TEST(run, a_missing_ppdev_device_ends_the_run_after_the_banner) {
    temp_dir dir;
    // The path lies in a new, empty directory, so the open fails the same way whatever ports the
    // machine has.
    const std::string dev = dir.file("parport9");
    tool_result r = run_tool(TOLMEKO_BIN, {"E"}, dev);
    EXPECT_EQ(r.out, banner + "Port " + dev +
                         ": open failed: No such file or directory (load the parport_pc and ppdev "
                         "modules: modprobe parport_pc ppdev)\n");
    EXPECT_EQ(r.status, 1);
}
#endif

TEST(run, sim_without_a_file_is_a_fresh_atmega16) {
    tool_result r = run_tool(TOLMEKO_BIN, {"E"}, "sim");
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\n" + vrok);
    EXPECT_EQ(r.status, 5);
}

TEST(run, a_missing_chip_file_becomes_a_fresh_erased_atmega16) {
    temp_dir dir;
    // Only the path is made here, not the file. The checks after the run read it back, which shows
    // that the program created and saved it.
    const std::string chip = dir.file("new.chip");
    tool_result r = run_tolmeko(chip, {"l"});
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Lock read\nLock=ff\n" + vrok);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_show(chip, "chip"), "ATMEGA16");
    EXPECT_EQ(sim_export(chip, "flash"), std::string(16384, '\xFF'));
}

TEST(run, the_chip_is_saved_also_when_a_command_ends_the_run) {
    temp_dir dir;
    std::string chip = new_chip(dir, "AT90S2333");
    write_file(dir.file("flash.bin"), std::string(2048, '\x12'));
    sim_ok({"import", chip, "flash", dir.file("flash.bin")});
    // The read-out is read as an image only when its w runs, and is too big.
    const std::string dump = dir.file("out.a90");
    // R writes the 2048 erased bytes to dump, and w then takes that file as an EEPROM image. The
    // part has 128 bytes of EEPROM, so the first address that does not fit is 128, or 0x80.
    tool_result r = run_tolmeko(chip, {"E", "R", dump, "w", dump});
    EXPECT_EQ(r.out,
              banner + startup("0x1E 0x91 0x05", "AT90S2333") +
                  "Erase\nCode read\nDownloading program memory into file " + dump + " ...\n" +
                  std::string(16, '.') + "Data write\n" +
                  "program_dm: address 0x80 is beyond the 128-byte EEPROM of the AT90S2333\n");
    EXPECT_EQ(r.status, 1);
    // The import left 0x12 in every cell, so FF in the file means that the erase was saved
    // although the run ended with status 1.
    EXPECT_EQ(sim_export(chip, "flash"), std::string(2048, '\xFF'));
}

// A TOLMEKO_PORT value that names no port is refused before any port is
// opened, with the names there are, on every platform.
TEST(run, a_misspelt_port_name_is_refused_with_one_line) {
#ifdef _WIN32
    const std::string names = "porttalk, inpout, sim";
#else
    const std::string names = "ppdev, gpio, sim, or a device path such as /dev/parport0";
#endif
    // Misspelt names with and without a part after the colon. "simulator" begins with a valid
    // name, so comparing only the start would wrongly accept it.
    for (const std::string value : {"sin:chip", "inpot:0x378", "inpot", "simulator"}) {
        const tool_result r = run_tool(TOLMEKO_BIN, {"l"}, value);
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.out, banner + "TOLMEKO_PORT=" + value + " names no port; use " + names + "\n");
    }
}

// --help, -h and --version end to end: the usage and the settings, status 0,
// before any port is opened, so with no cable at all.
#include <gtest/gtest.h>

#include "support/tool_run.h"

namespace {
const std::string settings =
    "\n--parts                     every part known: names, signature, memories, fuses\n"
    "\nSettings (environment):\n"
    "TOLMEKO_PORT=/dev/parportN  the parallel port (default /dev/parport0; PortTalk on Windows)\n"
    "TOLMEKO_PORT=sim:FILE       a simulated chip kept in FILE\n"
    "TOLMEKO_PORT=sim            a fresh simulated ATMega16, in memory only\n"
    "TOLMEKO_TRACE=FILE          the simulator appends every instruction it exchanged to FILE\n"
    "TOLMEKO_TARGET_HZ=N         the target's clock in Hz, which paces SCK (default 1000000)\n"
    "TOLMEKO_ALLOW_ISP_LOCKOUT=1 allow fuse writes that disable serial programming\n"
    "TOLMEKO_READ_TWICE=1        R and r read each block until two reads agree (a noisy cable)\n"
    "TOLMEKO_HOLD_RESET=1        end the run with the target held in reset\n"
    "TOLMEKO_CABLE=NAME          the cable (default byteblaster; the pins above are "
    "byteblaster's):\n"
    " byteblaster, stk200, pony-stk200, frank-stk200, dapa, dt006, bascom, bsd, sp12,\n"
    " alf, picoweb, abcmini, futurlec, xil, atisp, ere-isp-avr, 89isp\n";
} // namespace

TEST(help, needs_no_cable) {
    temp_dir dir;
    // Unset (the platform's own port, absent on a test machine), and a device
    // that does not exist.
    for (const std::string &port : {std::string(), dir.file("parport9")}) {
        for (const char *option : {"--help", "-h", "--version"}) {
            SCOPED_TRACE(port + " " + option);
            tool_result r = run_tool(TOLMEKO_BIN, {option}, port);
            EXPECT_EQ(r.out, banner + usage_text + settings);
            EXPECT_EQ(r.status, 0);
        }
    }
}

// On a chip, the option sends nothing; elsewhere on the line it is no option.
TEST(help, sends_nothing_and_counts_only_first) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    std::string trace = dir.file("trace");
    tool_result r = run_tool(TOLMEKO_BIN, {"-h", "E"}, "sim:" + chip, trace);
    EXPECT_EQ(r.out, banner + usage_text + settings);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(trace), "");

    r = run_tolmeko(chip, {"E", "--help"});
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Unknown keyswitch\n" + usage_text);
    EXPECT_EQ(r.status, 1);
}

// --help, -h and --version end to end: the usage and the settings, status 0,
// before any port is opened, so with no cable at all.
#include <gtest/gtest.h>

#include "support/tool_run.h"

namespace {
const std::string settings =
    "\nV filename - verify program memory against the file, writing nothing\n"
    "v filename - verify data memory against the file, writing nothing\n"
    "R and r write Intel HEX for a name ending in .hex, raw bytes for .bin\n"
    "\n--parts                     every part known: names, signature, memories, fuses\n"
    "\nSettings (environment):\n"
#ifdef _WIN32
    "TOLMEKO_PORT=porttalk[:BASE]\n"
    "                            the PortTalk driver, the port at BASE (hexadecimal, default 378)\n"
    "TOLMEKO_PORT=inpout[:BASE]  the InpOut driver (inpout32.dll or inpoutx64.dll beside "
    "tolmeko.exe)\n"
    "TOLMEKO_PORT unset          PortTalk, or InpOut where PortTalk gives no port\n"
#else
    "TOLMEKO_PORT=/dev/parportN  the parallel port (default /dev/parport0; PortTalk on Windows)\n"
    "TOLMEKO_PORT=gpio[:CHIP]    a Linux board's GPIO lines, e.g. a Raspberry Pi's (CHIP: path,\n"
    "                            name or label; default the Pi's own GPIO chip)\n"
    "TOLMEKO_GPIO=reset=22,sck=24,mosi=23,miso=18\n"
    "                            with gpio: the lines by offset on the chip\n"
#endif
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
    " alf, picoweb, abcmini, futurlec, xil, atisp, ere-isp-avr, 89isp\n"
    "TOLMEKO_PROGRESS=0          no progress line on a terminal's standard error\n";
} // namespace

TEST(help, needs_no_cable) {
    temp_dir dir;
    // Unset (the platform's own port, absent on a test machine), and a device
    // that does not exist.
    for (const std::string &port : {std::string(), dir.file("parport9")}) {
        for (const char *option : {"--help", "-h"}) {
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

// One line: name, the project's version, the git description where the tree
// had one, the platform; status 0, nothing else printed, no port opened.
TEST(help, version_is_one_line) {
    temp_dir dir;
    tool_result r = run_tool(TOLMEKO_BIN, {"--version"}, dir.file("parport9"));
    EXPECT_EQ(r.status, 0);
    const std::string head = std::string("tolmeko ") + TOLMEKO_PROJECT_VERSION + " ";
    ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
    ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    std::string rest = r.out.substr(head.size());
    if (rest.rfind("(git ", 0) == 0) {
        const size_t close = rest.find(") ");
        ASSERT_NE(close, std::string::npos) << r.out;
        EXPECT_GT(close, 5u) << r.out;
        rest = rest.substr(close + 2);
    }
#ifdef _WIN32
    EXPECT_EQ(rest, sizeof(void *) == 8 ? "Windows x86-64\n" : "Windows x86\n");
#else
    EXPECT_EQ(rest.rfind("Linux", 0), 0u) << r.out;
#endif
    // Anywhere else on the line it is no option.
    std::string chip = new_chip(dir, "ATMEGA16");
    r = run_tolmeko(chip, {"E", "--version"});
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Unknown keyswitch\n" + usage_text);
    EXPECT_EQ(r.status, 1);
}

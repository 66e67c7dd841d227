// --help, -h and --version: the usage text and the settings, or the version
// line, printed before the port is opened, so they need no cable.
#include "cli/help.h"

#include <cstdio>
#include <cstring>

#include "cli/usage.h"
#include "tolmeko_version.h"

// The count is tested first because argv[1] is a null pointer when there are no arguments, and
// strcmp must not be given one. Only the first argument is looked at; a later "-h" is left to the
// command line check, which knows no command '-'.
bool wants_help(int argc, const char *const argv[]) {
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// The whole word must match, so "--versions" is not taken for it.
bool wants_version(int argc, const char *const argv[]) {
    return argc >= 2 && std::strcmp(argv[1], "--version") == 0;
}

void print_help(const cable_row &cable) {
    // The usage text comes first, and the lines below add what it is followed by: further
    // commands, then the settings.
    print_usage(cable);
    printf("\nV filename - verify program memory against the file, writing nothing\n");
    printf("v filename - verify data memory against the file, writing nothing\n");
    printf("R and r write Intel HEX for a name ending in .hex, raw bytes for .bin\n");
    printf("\n--parts                     every part known: names, signature, memories, fuses\n");
    printf("\nSettings (environment):\n");
#ifdef _WIN32
    // _WIN32 is defined in 64-bit Windows builds too, so this half serves both. Only the port
    // settings differ by platform; those after the #endif are printed everywhere.
    printf("TOLMEKO_PORT=porttalk[:BASE]\n"
           "                            the PortTalk driver, the port at BASE (hexadecimal, "
           "default 378)\n");
    printf("TOLMEKO_PORT=inpout[:BASE]  the InpOut driver (inpout32.dll or inpoutx64.dll beside "
           "tolmeko.exe)\n");
    printf("TOLMEKO_PORT unset          PortTalk, or InpOut where PortTalk gives no port\n");
#else
    printf("TOLMEKO_PORT=/dev/parportN  the parallel port (default /dev/parport0; PortTalk on "
           "Windows)\n");
    printf("TOLMEKO_PORT=gpio[:CHIP]    a Linux board's GPIO lines, e.g. a Raspberry Pi's "
           "(CHIP: path,\n"
           "                            name or label; default the Pi's own GPIO chip)\n");
    printf("TOLMEKO_GPIO=reset=22,sck=24,mosi=23,miso=18\n"
           "                            with gpio: the lines by offset on the chip\n");
#endif
    printf("TOLMEKO_PORT=sim:FILE       a simulated chip kept in FILE\n");
    printf("TOLMEKO_PORT=sim            a fresh simulated ATMega16, in memory only\n");
    printf("TOLMEKO_TRACE=FILE          the simulator appends every instruction it exchanged to "
           "FILE\n");
    printf("TOLMEKO_TARGET_HZ=N         the target's clock in Hz, which paces SCK (default "
           "1000000)\n");
    printf("TOLMEKO_ALLOW_ISP_LOCKOUT=1 allow fuse writes that disable serial programming\n");
    printf("TOLMEKO_READ_TWICE=1        R and r read each block until two reads agree (a noisy "
           "cable)\n");
    printf("TOLMEKO_HOLD_RESET=1        end the run with the target held in reset\n");
    // No newline follows the second %s, so the text from cable_names() has to end its own last
    // line, or the next setting would run on from it. The string is used within the same full
    // expression, so c_str() stays valid until printf returns.
    printf("TOLMEKO_CABLE=NAME          the cable (default byteblaster; the pins above are "
           "%s's):\n%s",
           cable.name, cable_names().c_str());
    printf("TOLMEKO_PROGRESS=0          no progress line on a terminal's standard error\n");
}

// The platform the program was built for, as its compiler says.
static const char *platform() {
#if defined(_WIN64)
    // _WIN64 has to be tested before _WIN32, since 64-bit Windows defines both and would otherwise
    // be reported as x86.
    return "Windows x86-64";
#elif defined(_WIN32)
    return "Windows x86";
#elif defined(__linux__) && defined(__x86_64__)
    return "Linux x86-64";
#elif defined(__linux__) && defined(__aarch64__)
    return "Linux arm64";
#elif defined(__linux__)
    // Reached on Linux for processors other than the two above, for example 32-bit ARM.
    return "Linux";
#else
    return "unknown platform";
#endif
}

void print_version() {
    printf("tolmeko %s", TOLMEKO_VERSION);
    // The first character tells an empty description from a real one, so a build without one
    // prints no empty brackets.
    if (*TOLMEKO_GIT_DESCRIBE) printf(" (git %s)", TOLMEKO_GIT_DESCRIBE);
    printf(" %s\n", platform());
}

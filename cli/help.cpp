// --help, -h and --version: the usage text and the settings, printed before
// the port is opened, so they need no cable.
#include "cli/help.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cli/usage.h"

bool wants_help(int argc, const char *const argv[]) {
    if (argc < 2) return false;
    for (const char *option : {"--help", "-h", "--version"})
        if (std::strcmp(argv[1], option) == 0) return true;
    return false;
}

void print_help(const cable_row &cable) {
    print_usage(cable);
    printf("\n--parts                     every part known: names, signature, memories, fuses\n");
    printf("\nSettings (environment):\n");
    printf("TOLMEKO_PORT=/dev/parportN  the parallel port (default /dev/parport0; PortTalk on "
           "Windows)\n");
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
    printf("TOLMEKO_CABLE=NAME          the cable (default byteblaster; the pins above are "
           "%s's):\n%s",
           cable.name, cable_names().c_str());
}

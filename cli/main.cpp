// One run: banner, port, cable test, programming mode, chip detection, then
// the commands of the command line from left to right.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chips/chips.h"
#include "cli/command_line.h"
#include "cli/help.h"
#include "cli/status.h"
#include "cli/usage.h"
#include "isp/eeprom.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/fuses.h"
#include "isp/run_state.h"
#include "port/lines.h"
#include "port/port.h"

static void print_banner() {
    printf("\n********************************************\n");
    printf("* Universal tolmeko Programmer V0.957 (NT) *\n");
    printf("********************************************\n");
    printf("Supported types: 1200, 2333, 4333, 103, 8515, Mega16, Mega8\n");
}

// The starting 0 is what remains if parse_hex refuses the text, as it then leaves the value alone.
static uint32_t hex_arg(const char *text) {
    uint32_t value = 0;
    parse_hex(text, value); // checked before the first command ran
    return value;
}

static void force_type(const char *name) {
    int32_t row = find_chip(name);
    if (row < 0) {
        printf("Invalid type: %s\n", name);
        printf("Valid types: AT90S2333, AT90S4433, AT90S8515\n");
        printf(" AT90S1200, ATMega103, ATMega603, ATMega16, ATTiny13\n");
        exit(exit_failure);
    }
    cur_chip = row;
    printf("Forced %s chip\n", chip_table[row].name);
}

// Runs the commands from argv[cursor] on; false at an unrecognised letter.
static bool run_commands(int argc, char *argv[], int cursor) {
    // The values are taken without a bounds test of their own: check_command_line has already
    // walked the same arguments and found each command's values present.
    while (cursor < argc) {
        // Only the first character counts, so "Erase" runs as E. The cursor steps past the letter
        // here and past each value in its case: "W a.hex l" takes it from 1 to 3, then to 4.
        switch (argv[cursor++][0]) {
        case 'E':
            printf("Erase\n");
            chip_erase();
            break;
        case 'W':
            printf("Code write\n");
            program_pm(argv[cursor++]);
            break;
        case 'w':
            printf("Data write\n");
            program_dm(argv[cursor++]);
            break;
        case 'R':
            printf("Code read\n");
            dump_pm(argv[cursor++]);
            break;
        case 'r':
            printf("Data read\n");
            dump_dm(argv[cursor++]);
            break;
        case 'F': {
            printf("Fuse write\n");
            // Taken in a statement of its own because C++ leaves the order of evaluating arguments
            // open. With both cursor++ in one call, "F 1 D9" could swap the fuse number and the
            // value.
            uint32_t number = hex_arg(argv[cursor++]);
            write_fuse(number, hex_arg(argv[cursor++]));
            break;
        }
        case 'f':
            printf("Fuse read\n");
            printf("Fuse=%x\n", read_fuse(hex_arg(argv[cursor++])));
            break;
        case 'L':
            printf("Lock write\n");
            write_lock(hex_arg(argv[cursor++]));
            break;
        case 'l':
            printf("Lock read\n");
            printf("Lock=%x\n", read_lock());
            break;
        default:
            // The commands to the left of the unknown letter have already run by now.
            return false;
        }
    }
    return true;
}

int main(int argc, char *argv[]) {
    print_banner();
    // Asked before the port is opened, so help works with no driver and no cable.
    if (wants_help(argc, argv)) {
        print_help();
        return exit_no_arguments;
    }
    open_port_driver();
    // Registered as soon as the port is open, so that the exit calls below and in force_type
    // release it just as a return from main does.
    atexit(release_port);
    catch_stop_signals();
    if (!cable_present()) {
        printf("ByteBlaster NOT found or POWER OFF (loopback 9-12 absent)\n");
        exit(exit_failure);
    }
    printf("ByteBlaster found!\n");
    printf("Trying enable chip programming interface\n");
    // Must come before detection: an AVR answers the signature read only once Programming Enable
    // has been accepted.
    start_seq(exit_not_enabled);
    printf("Programming interface enable\n");
    printf("Trying detect chip type\n");
    cur_chip = detect_chip();
    // An unknown signature does not end the run yet, because option T may still name the part; the
    // test after force_type decides.
    if (cur_chip < 0)
        printf("Don't recognize this chip type\n");
    else
        printf("Detected chip: %s\n", chip_table[cur_chip].name);

    // Placed after detection, so a run without arguments still tests the cable and reports the
    // chip.
    if (argc < 2) {
        printf("Argument absent\n");
        print_usage();
        exit(exit_no_arguments);
    }
    // The whole line is checked before its first command, so a value missing at the end cannot
    // stop the run after an erase. It also ensures that argv[2] exists when T is given.
    const std::string problem = check_command_line(argc, argv);
    if (!problem.empty()) {
        fputs(problem.c_str(), stdout);
        print_usage();
        exit(exit_failure);
    }
    int cursor = 1;
    if (argv[1][0] == 'T') {
        force_type(argv[2]);
        // T and its name fill positions 1 and 2, so the commands start at 3.
        cursor = 3;
    }
    if (cur_chip < 0) {
        printf("main: Type undefined. Abort.\n");
        exit(exit_failure);
    }
    if (!run_commands(argc, argv, cursor)) {
        printf("Unknown keyswitch\n");
        print_usage();
    }
    printf("Vrok\n");
    // The closing line above is printed in either case, so a script has to go by the exit status.
    return write_failed ? exit_not_verified : exit_done;
}

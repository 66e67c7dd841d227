// The command summary and the chosen cable's pin table.
#include "cli/usage.h"

#include <cstdio>

// Prints the command summary, one sample line and the text pin_table() builds for the chosen
// cable, all to standard output, where run.cpp sends its refusals too.
void print_usage(const cable_row &cable) {
    printf("\nE - erase\nW failename - write program memory\nw filename - write data memory\n");
    printf("R failename - read program memory\nr failename - read data memory\n");
    printf("L lockbyte - write lock byte\nl - read lock byte\n");
    printf("F fusenum fusevalue - write fuse byte\nf fusenum - read fuse byte\n");
    printf("sample: tolmeko T ATMEGA16 E W selfprog.hex F 0 0xCF F 1 0x1 L 0x3C\n");
    printf("\n");
    fputs(pin_table(cable).c_str(), stdout);
}

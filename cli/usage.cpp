// The command summary and the cable connector's pin table.
#include "cli/usage.h"

#include <cstdio>

void print_usage() {
    printf("\nE - erase\nW failename - write program memory\nw filename - write data memory\n");
    printf("R failename - read program memory\nr failename - read data memory\n");
    printf("L lockbyte - write lock byte\nl - read lock byte\n");
    printf("F fusenum fusevalue - write fuse byte\nf fusenum - read fuse byte\n");
    printf("sample: tolmeko T ATMEGA16 E W selfprog.hex F 0 0xCF F 1 0x1 L 0x3C\n");
    printf("\n");
    printf("1 TCK        GND  2\n");
    printf("3 TDO        VCC  4\n");
    printf("5 TMS        RST  6\n");
    printf("7 NC          NC  8\n");
    printf("9 TDI        GND 10\n");
}

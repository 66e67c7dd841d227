// --help, -h and --version: what a user can learn before a cable is connected.
#pragma once
#include "port/cable.h"

// True when the first argument asks for help or the version.
bool wants_help(int argc, const char *const argv[]);
// The usage text with the chosen cable's pins, and the settings read from the
// environment.
void print_help(const cable_row &cable);

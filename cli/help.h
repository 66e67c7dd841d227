// --help, -h and --version: what a user can learn before a cable is connected.
#pragma once
#include "port/cable.h"

// True when the first argument asks for help (--help, -h).
bool wants_help(int argc, const char *const argv[]);
// True when the first argument is --version.
bool wants_version(int argc, const char *const argv[]);
// The usage text with the chosen cable's pins, and the settings read from the
// environment.
void print_help(const cable_row &cable);
// One line: the program's name, its version with the git description of the
// build's tree where there was one, and the platform.
void print_version();

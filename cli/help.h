// --help, -h and --version: what a user can learn before a cable is connected.
#pragma once

// True when the first argument asks for help or the version.
bool wants_help(int argc, const char *const argv[]);
// The usage text and the settings read from the environment.
void print_help();

// One whole run of the programmer, callable in-process.
#pragma once

struct run_state;

// The process's whole run: banner, port from TOLMEKO_PORT, then run_commands;
// the exit status.
int tolmeko_main(int argc, const char *const argv[]);
// Everything after the port is open: cable test, programming mode, chip
// detection, the command line. Prints every closing text itself and returns
// the exit status; the port is left to the caller to release.
int run_on_port(run_state &run, int argc, const char *const argv[]);

// Force-included into the programmer's sources for the fuzz targets: an exit
// or atexit of the run goes to the harness, so one process can carry out
// millions of runs. exit throws run_end, so the run's objects are destroyed on
// the way out and nothing leaks between runs.
#pragma once
#include <cstdlib>

struct run_end {
    int status;
};

[[noreturn]] void fuzz_exit(int status);
int fuzz_atexit(void (*handler)());
// Calls the handlers the run registered, last first, as exit would.
void fuzz_run_exit_handlers();

namespace std {
using ::fuzz_atexit;
using ::fuzz_exit;
} // namespace std

#define exit(status) fuzz_exit(status)
#define atexit(handler) fuzz_atexit(handler)

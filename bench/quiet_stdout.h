// Sends the program's console lines to /dev/null while a benchmark runs, so
// they do not mix with the benchmark's own report.
#pragma once
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

struct quiet_stdout {
    int saved;
    quiet_stdout() {
        fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout() {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    quiet_stdout(const quiet_stdout &) = delete;
    quiet_stdout &operator=(const quiet_stdout &) = delete;
};

// The port backends as rows: which TOLMEKO_PORT value picks each, and the
// factory that opens it. Adding a backend is one file and one row.
#pragma once
#include <span>
#include <string>

#include "port/port.h"

struct backend_row {
    // TOLMEKO_PORT is this name, or this name, a colon and the factory's argument.
    const char *name;
    // The factory's argument when none is given.
    const char *default_arg;
    backend_result (*open)(const char *arg);
};

std::span<const backend_row> backend_rows();
// The row for a TOLMEKO_PORT value (unset or empty: the platform's default),
// and in `arg` its argument: what follows the colon, else the row's default.
// Null for a value that names no row (on Linux a path names a ppdev device).
const backend_row *find_backend(const char *choice, const char *&arg);
// The line refusing such a value, with the names there are.
std::string unknown_backend(const char *choice);

// Factories, each in its own file.
#ifdef TOLMEKO_SIM_BACKEND
// Without a file: a fresh chip in memory only.
backend_result open_sim_port(const char *chip_file);
#endif
#ifndef _WIN32
backend_result open_ppdev_port(const char *device);
// CHIP a device path, a name in /dev or a label; nullptr: the first chip
// labelled as a Raspberry Pi's, else gpiochip0.
backend_result open_gpio_lines(const char *chip);
#endif

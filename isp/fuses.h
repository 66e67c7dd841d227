// Fuse and lock bytes.
#pragma once
#include <cstdint>

struct run_state;

void write_lock(run_state &run, uint32_t value);
int read_lock(run_state &run);
void write_fuse(run_state &run, uint32_t number, uint32_t value);
int read_fuse(run_state &run, uint32_t number);

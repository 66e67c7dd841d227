// EEPROM: byte programming with read-back, and the raw read-out.
#pragma once
#include <cstdint>

struct run_state;

int read_dm(run_state &run, uint32_t addr);
int write_dm(run_state &run, uint32_t addr, int data);
void program_dm(run_state &run, const char *path);
void dump_dm(run_state &run, const char *path);

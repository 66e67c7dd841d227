// Flash: byte-mode programming, read-out, and the hand-over to page mode.
#pragma once
#include <cstdint>

struct run_state;

// Sends Load Extended Address Byte for this word address when the part needs
// one and the chip does not hold it already.
void load_extended_address(run_state &run, uint32_t word_addr);
int read_pm(run_state &run, uint32_t addr);
int write_pm(run_state &run, uint32_t addr, int value);
void program_pm(run_state &run, const char *path);
void dump_pm(run_state &run, const char *path);

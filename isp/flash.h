// Flash: byte-mode programming, read-out, and the hand-over to page mode.
#pragma once
#include <cstdint>

int read_pm(uint32_t addr);
int write_pm(uint32_t addr, int value);
void program_pm(const char *path);
void dump_pm(const char *path);

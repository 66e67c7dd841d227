// EEPROM: byte programming with read-back, and the raw read-out.
#pragma once
#include <cstdint>

int read_dm(uint32_t addr);
int write_dm(uint32_t addr, int data);
void program_dm(const char *path);
void dump_dm(const char *path);

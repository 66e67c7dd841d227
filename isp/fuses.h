// Fuse and lock bytes.
#pragma once
#include <cstdint>

void write_lock(uint32_t value);
int read_lock();
void write_fuse(uint32_t number, uint32_t value);
int read_fuse(uint32_t number);

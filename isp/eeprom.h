// EEPROM: byte programming with read-back, and the raw read-out.
#pragma once
#include <cstdint>
#include <optional>

#include "chips/chips.h"
#include "core/status.h"
#include "image/kept_image.h"

struct run_state;

int read_dm(run_state &run, uint32_t addr);
int write_dm(run_state &run, uint32_t addr, int data);
// Why the part's EEPROM cannot take this image, judged before anything is
// sent; nothing when it can. program_dm refuses the same way.
std::optional<run_error> eeprom_image_refusal(const chip_desc &part, const kept_image &image);
void program_dm(run_state &run, const kept_image &image);
void dump_dm(run_state &run, const char *path);

// Flash: byte-mode programming, read-out, and the hand-over to page mode.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "chips/chips.h"
#include "core/status.h"
#include "image/kept_image.h"

struct run_state;

int read_pm(run_state &run, uint32_t addr);
int write_pm(run_state &run, uint32_t addr, int value);
// "write_pm: Attempt write over FlashLimit", status 1.
run_error flash_limit();
// Why the part's flash cannot take this image, judged before anything is
// sent; nothing when it can. program_pm refuses the same way.
std::optional<run_error> flash_image_refusal(const chip_desc &part, const kept_image &image);
void program_pm(run_state &run, const kept_image &image);
// The one line that says what a combined HEX's command leaves out, if it does.
void print_left_out(const kept_image &image, bool eeprom);
// The line that closes a flash verify failure: how many units (bytes or
// words) did not read back, and how many of them hold a 0 where the image has
// a 1, which only an erase can undo.
std::string verify_summary(uint32_t differ, uint32_t zeroed, const char *units);
void dump_pm(run_state &run, const char *path);

// Verifying a memory against an image without writing: V and v.
#pragma once

struct kept_image;
struct run_state;

// Reads every byte the image gives from the flash (V) or the EEPROM (v) and
// compares it. A match prints one line; a difference prints the first few
// addresses that differ and ends the run with exit_not_verified and the
// verify summary line.
void verify_pm(run_state &run, const kept_image &image);
void verify_dm(run_state &run, const kept_image &image);

// Parsing and checking of the command line before anything is sent to the chip.
#pragma once
#include <cstdint>
#include <string>

// The number parsing of the fuse and lock commands: white space, an optional
// sign and 0x, then at least one hexadecimal digit; the rest is ignored.
// False when no digit starts the text.
bool parse_hex(const char *text, uint32_t &value);

// TOLMEKO_TARGET_HZ: decimal digits only, from 1 kHz to the parts' 20 MHz.
// Returns an empty string with `hz` set, else the line that says what is wrong.
std::string parse_target_hz(const char *text, uint32_t &hz);

// Walks the arguments from `cursor` by the command loop's rules (the type
// option only at position 1). Returns an empty string when every command has
// its values, else the line that tells what is missing or wrong.
std::string check_command_line(int argc, const char *const argv[]);

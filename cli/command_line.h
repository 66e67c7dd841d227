// Parsing and checking of the command line before anything is sent to the chip.
#pragma once
#include <cstdint>
#include <string>

// A fuse number, fuse value or lock value: an optional 0x or 0X, then one or
// two hexadecimal digits and nothing else. False for anything else, so a
// value like 100, -1 or CFzz never reaches the chip cut down to a byte.
bool parse_hex(const char *text, uint32_t &value);

// TOLMEKO_TARGET_HZ: decimal digits only, from 1 kHz to the parts' 20 MHz.
// Returns an empty string with `hz` set, else the line that says what is wrong.
std::string parse_target_hz(const char *text, uint32_t &hz);

// Walks the arguments by the command loop's rules (the type option only at
// position 1, a command by its first character). Returns an empty string when
// every command is known and has its values, else the line that tells what is
// missing or wrong.
std::string check_command_line(int argc, const char *const argv[]);

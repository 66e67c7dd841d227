// Parsing and checking of the command line before anything is sent to the chip.
#pragma once
#include <cstdint>
#include <string>

// The number parsing of the fuse and lock commands: white space, an optional
// sign and 0x, then at least one hexadecimal digit; the rest is ignored.
// False when no digit starts the text.
bool parse_hex(const char *text, uint32_t &value);

// Walks the arguments from `cursor` by the command loop's rules (the type
// option only at position 1). Returns an empty string when every command has
// its values, else the line that tells what is missing or wrong.
std::string check_command_line(int argc, const char *const argv[]);

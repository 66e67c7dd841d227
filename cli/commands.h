// The command table: each letter with its label, its values, the memory it
// works on, the checks that depend on the part, and its handler. The check
// before the first command and the command loop both walk it, so a refusal
// is written once and a new command is a new row.
#pragma once
#include <optional>
#include <span>

#include "core/status.h"
#include "image/kept_image.h"

struct run_state;

// What a command works on; `chip` the whole of it.
enum class memory : uint8_t { chip, flash, eeprom, fuses, lock };

// What a command does with the file its value names.
enum class file_use : uint8_t { none, image, read_out };

struct command_row;

// One command of the command line: its row, its values as typed and, for a
// command that programs from an image, the image as the check read it.
struct planned_command {
    const command_row *row = nullptr;
    const char *values[2] = {nullptr, nullptr};
    // The image is one an earlier read-out of the same line writes: it is
    // read and checked when the command runs.
    bool image_later = false;
    kept_image image;
};

struct command_row {
    char letter;
    const char *label;     // printed when the command runs
    const char *values[2]; // what each value is, nullptr past the last
    bool hex;              // the values are hexadecimal numbers
    memory mem;
    file_use file;
    // Whether the command can run on the run's part with these values,
    // reading its image where it has one; nothing when it can.
    std::optional<run_error> (*check)(const run_state &run, planned_command &command);
    void (*handle)(run_state &run, planned_command &command);
};

std::span<const command_row> command_table();
// The row of this letter, or nullptr.
const command_row *find_command(char letter);

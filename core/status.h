// Exit statuses of a run, the only result a calling script can test, and the
// one error that carries a run's early end back to main. The README's table of
// statuses lists the same values.
#pragma once
#include <string>

constexpr int exit_no_arguments = 0;   // usage shown
constexpr int exit_failure = 1;        // cable, type, file, address or command-line error
constexpr int exit_not_enabled = 2;    // programming mode refused, or type not supported
constexpr int exit_not_verified = 3;   // every command ran, but a write or erase did not read back
constexpr int exit_done = 5;           // every command carried out
constexpr int exit_no_first_byte = 10; // the image of a W or w yields no byte
constexpr int exit_page_error = 11;    // page mode: a page failed its read-back
constexpr int exit_last_page_error = 12;

// Thrown by whatever finds that the run cannot go on; main prints `text` and
// ends with `status`. Nothing below main ends the process itself.
struct run_error {
    int status;
    std::string text;
};

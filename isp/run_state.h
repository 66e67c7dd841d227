// State of the run that the programming procedures share with main.
#pragma once

// Set by a programming command whose writes did not all verify or whose image
// was refused part way; the run then ends with exit_not_verified.
extern bool write_failed;
// Set when a command left RESET high, so the chip is out of programming mode
// and must be brought back before the next instruction.
extern bool chip_released;

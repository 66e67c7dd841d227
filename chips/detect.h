// Finding the connected part by its signature.
#pragma once

#include "chips/chips.h"

struct run_state;

// Reads and prints the signature; the first matching row, or nullptr.
const chip_desc *detect_chip(run_state &run);

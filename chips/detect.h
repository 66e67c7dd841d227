// Finding the connected part by its signature.
#pragma once
#include <cstdint>
#include <string>

#include "chips/chips.h"

struct run_state;

// Reads and prints the signature into `sig`; the first matching row, or nullptr.
const chip_desc *detect_chip(run_state &run, uint8_t sig[3]);
// For a signature that matches no row: a line on what such a signature
// usually means, or "" when it tells nothing.
std::string signature_hint(const uint8_t sig[3]);

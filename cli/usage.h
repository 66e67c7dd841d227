// The command summary and the chosen cable's pin table.
#pragma once
#include "port/cable.h"

void print_usage(const cable_row &cable);

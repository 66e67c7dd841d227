// The command summary and the cable connector's pin table.
#pragma once

void print_usage();

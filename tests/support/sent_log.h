// Reads a recording port's log back as what the programmer sent: each
// four-byte instruction as "AC A0 00 CF", and each run of status reads made
// outside a byte exchange (a port_delay) as "wait N".
#pragma once
#include <string>
#include <vector>

#include "support/recording_port.h"

std::vector<std::string> sent_log(const std::vector<port_access> &log);

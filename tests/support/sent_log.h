// Reads a recording port's log back as what the programmer sent: each
// four-byte instruction as "AC A0 00 CF", with when its bits went out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/recording_port.h"

struct sent_frame {
    std::string bytes;
    // When the writes that raised SCK for its first and its last bit began.
    uint64_t first_ns, last_ns;
    // The bits whose MISO was read while SCK was high, bit 31 the first.
    uint32_t listened;
};

std::vector<sent_frame> sent_frames(const recording_port &port);
// The bytes of sent_frames only.
std::vector<std::string> sent_log(const recording_port &port);

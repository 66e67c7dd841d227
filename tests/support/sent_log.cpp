// Decodes MOSI at each rising SCK edge of a recording port's log, as it stood
// before the write that raised SCK.
#include "support/sent_log.h"

#include <cstdio>

std::vector<sent_frame> sent_frames(const recording_port &port) {
    std::vector<sent_frame> frames;
    sent_frame frame{};
    int bits = 0, byte = 0, bytes = 0;
    uint8_t data = port.data_before;
    for (size_t i = 0; i < port.log.size(); ++i) {
        const port_access &a = port.log[i];
        if (a.kind != 'W' || a.port != 0x378) continue;
        const bool rising = !(data & 0x01) && (a.value & 0x01);
        const int mosi = (data >> 6) & 1;
        data = a.value;
        if (!rising) continue;
        if (bits == 0 && bytes == 0) frame.first_ns = port.at_ns[i];
        byte = (byte << 1) | mosi;
        if (++bits < 8) continue;
        char hex[4];
        snprintf(hex, sizeof hex, "%02X", byte);
        if (bytes) frame.bytes += ' ';
        frame.bytes += hex;
        bits = byte = 0;
        if (++bytes < 4) continue;
        frame.last_ns = port.at_ns[i];
        frames.push_back(frame);
        frame = {};
        bytes = 0;
    }
    return frames;
}

std::vector<std::string> sent_log(const recording_port &port) {
    std::vector<std::string> items;
    for (const sent_frame &f : sent_frames(port)) items.push_back(f.bytes);
    return items;
}

// Decodes MOSI at each rising SCK edge of a recording port's log, as it stood
// before the write that raised SCK, and where MISO was read.
#include "support/sent_log.h"

#include <cstdio>

std::vector<sent_frame> sent_frames(const recording_port &port) {
    std::vector<sent_frame> frames;
    sent_frame frame{};
    int bits = 0, byte = 0, bytes = 0;
    // Starting from the earlier register value keeps a first write with SCK already high from
    // counting as an edge.
    uint8_t data = port.data_before;
    std::vector<uint32_t> listened; // of every frame begun
    uint32_t rising_edges = 0;
    for (size_t i = 0; i < port.log.size(); ++i) {
        const port_access &a = port.log[i];
        if (a.kind == 'R' && a.port == 0x379 && (data & 0x01) && rising_edges) {
            // Edge 10 gives bit 9, so the mask is 0x80000000 >> 9, or 0x00400000, in the first
            // word.
            const uint32_t bit = rising_edges - 1;
            listened.resize(bit / 32 + 1);
            listened[bit / 32] |= 0x80000000u >> (bit % 32);
        }
        if (a.kind != 'W' || a.port != 0x378) continue;
        const bool rising = !(data & 0x01) && (a.value & 0x01);
        // Read before data takes the new value, since the chip samples MOSI as it stood when SCK
        // rose.
        const int mosi = (data >> 6) & 1;
        data = a.value;
        if (!rising) continue;
        ++rising_edges;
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
        // Only a full four bytes become a frame; bits left over at the end of the log are dropped.
        frames.push_back(frame);
        frame = {};
        bytes = 0;
    }
    // Both bounds are needed: listened is shorter when later frames had no reads, and longer when
    // an unfinished frame had some.
    for (size_t f = 0; f < frames.size() && f < listened.size(); ++f)
        frames[f].listened = listened[f];
    return frames;
}

std::vector<std::string> sent_log(const recording_port &port) {
    std::vector<std::string> items;
    for (const sent_frame &f : sent_frames(port)) items.push_back(f.bytes);
    return items;
}

// Decodes MOSI at each rising SCK edge of a recording port's log.
#include "support/sent_log.h"

#include <cstdio>

std::vector<std::string> sent_log(const std::vector<port_access> &log) {
    std::vector<std::string> items;
    std::string instruction;
    int bits = 0, byte = 0, bytes = 0;
    unsigned wait = 0;
    uint8_t data = 0;
    bool sample_next = false;
    auto flush_wait = [&] {
        if (wait) items.push_back("wait " + std::to_string(wait));
        wait = 0;
    };
    for (const port_access &a : log) {
        if (a.kind == 'R' && a.port == 0x379) {
            if (sample_next)
                sample_next = false;
            else
                ++wait;
            continue;
        }
        if (a.kind != 'W' || a.port != 0x378) continue;
        bool rising = !(data & 0x01) && (a.value & 0x01);
        data = a.value;
        if (!rising) continue;
        flush_wait();
        sample_next = true;
        byte = (byte << 1) | ((a.value >> 6) & 1);
        if (++bits < 8) continue;
        char hex[4];
        snprintf(hex, sizeof hex, "%02X", byte);
        if (bytes) instruction += ' ';
        instruction += hex;
        bits = byte = 0;
        if (++bytes < 4) continue;
        items.push_back(instruction);
        instruction.clear();
        bytes = 0;
    }
    flush_wait();
    return items;
}

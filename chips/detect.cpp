// Chip detection: the three signature bytes, read as every other read is.
#include "chips/detect.h"

#include <cstdio>

#include "isp/enable.h"

const chip_desc *detect_chip(run_state &run, uint8_t sig[3]) {
    for (int n = 0; n < 3; ++n) {
        // The third byte of the Read Signature Byte instruction is the address, so n = 0, 1, 2
        // fetches the bytes in the order the catalogue rows store them.
        sig[n] = static_cast<uint8_t>(send_instruction(run, 0x30, 0x00, n, 0x00));
        printf(n == 0 ? "Chip ID: 0x%02X " : n == 1 ? "0x%02X " : "0x%02X\n", sig[n]);
    }
    return find_chip(sig);
}

std::string signature_hint(const uint8_t sig[3]) {
    // All three bytes must agree: FF FF 00 earns no hint.
    if (sig[0] == 0xFF && sig[1] == 0xFF && sig[2] == 0xFF)
        return "Hint: a signature of all ones: MISO not connected, or the target unpowered\n";
    if (sig[0] == 0x00 && sig[1] == 0x00 && sig[2] == 0x00)
        return "Hint: a signature of all zeros: the target has no clock, or a wiring fault\n";
    return "";
}

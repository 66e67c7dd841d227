// Reads the base address of a backend choice; a refusal quotes what was given.
#include "port/base_address.h"

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

port_base parse_port_base(const char *text) {
    port_base result;
    if (!text) return result;
    const char *digits = text;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
    bool hex = *digits != '\0';
    uint32_t value = 0;
    for (const char *c = digits; hex && *c; ++c) {
        int d = hex_digit(*c);
        hex = d >= 0;
        // Once past 0xFFFF the value only has to stay out of range.
        if (hex && value <= 0xFFFF) value = value * 16 + static_cast<uint32_t>(d);
    }
    if (!hex)
        result.refusal = std::string("Port base address \"") + text + "\" is not hexadecimal\n";
    // The control register, BASE+2, must still be a 16-bit port.
    else if (value < 0x0001 || value > 0xFFFD)
        result.refusal = std::string("Port base address ") + text + " is outside 0x0001-0xFFFD\n";
    else
        result.base = static_cast<uint16_t>(value);
    return result;
}

// Reads the base address of a backend choice, and the ECP control register's
// address after a comma; a refusal quotes what was given.
#include "port/base_address.h"

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal with or without 0x; false when it is not. Once past 0xFFFF the
// value only has to stay out of range.
bool parse_hex(const std::string &text, uint32_t &value) {
    size_t at = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    if (at == text.size()) return false;
    value = 0;
    for (; at < text.size(); ++at) {
        const int d = hex_digit(text[at]);
        if (d < 0) return false;
        if (value <= 0xFFFF) value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}
} // namespace

port_base parse_port_base(const char *text) {
    port_base result;
    if (!text) return result;
    const std::string given = text;
    const size_t comma = given.find(',');
    const std::string base_text = given.substr(0, comma);
    uint32_t value = 0;
    if (!parse_hex(base_text, value))
        result.refusal = "Port base address \"" + base_text + "\" is not hexadecimal\n";
    // The control register, BASE+2, must still be a 16-bit port.
    else if (value < 0x0001 || value > 0xFFFD)
        result.refusal = "Port base address " + base_text + " is outside 0x0001-0xFFFD\n";
    else
        result.base = static_cast<uint16_t>(value);
    if (!result.refusal.empty() || comma == std::string::npos) return result;
    const std::string ecr_text = given.substr(comma + 1);
    if (!parse_hex(ecr_text, value))
        result.refusal = "ECP control register address \"" + ecr_text + "\" is not hexadecimal\n";
    else if (value < 0x0001 || value > 0xFFFF)
        result.refusal = "ECP control register address " + ecr_text + " is outside 0x0001-0xFFFF\n";
    else
        result.ecr = static_cast<uint16_t>(value);
    return result;
}

// Checks the whole command line up front: a fuse written from a value that was
// never given, or never parsed, can lock a user out of a chip.
#include "cli/command_line.h"

#include <cctype>
#include <cstdlib>

#include "cli/commands.h"

std::string parse_target_hz(const char *text, uint32_t &hz) {
    uint64_t v = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9' && v <= 20000000; ++p)
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (p == text || *p || v < 1000 || v > 20000000)
        return std::string("TOLMEKO_TARGET_HZ '") + text +
               "' is not the target's clock in Hz (1000 to 20000000)\n";
    hz = static_cast<uint32_t>(v);
    return "";
}

namespace {
// Why `text` is not a fuse or lock value, or nullptr when it is one.
const char *hex_fault(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    const unsigned char *digits = p;
    while (isxdigit(*p)) ++p;
    if (p == digits || *p != '\0') return "is not a hexadecimal number";
    if (p - digits > 2) return "is longer than two hexadecimal digits";
    return nullptr;
}
} // namespace

bool parse_hex(const char *text, uint32_t &value) {
    if (hex_fault(text)) return false;
    value = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
    return true;
}

std::string check_command_line(int argc, const char *const argv[]) {
    int cursor = 1;
    if (cursor < argc && argv[cursor][0] == 'T') {
        if (cursor + 1 >= argc) return "main: option T: chip type name missing\n";
        cursor += 2;
    }
    while (cursor < argc) {
        const char letter = argv[cursor++][0];
        const command_row *cmd = find_command(letter);
        // Refused whole: the commands before it are not what the user meant either.
        if (!cmd) return "Unknown keyswitch\n";
        for (const char *what : cmd->values) {
            if (!what) break;
            if (cursor >= argc)
                return std::string("main: command ") + letter + ": " + what + " missing\n";
            if (const char *fault = cmd->hex ? hex_fault(argv[cursor]) : nullptr)
                return std::string("main: command ") + letter + ": " + what + " '" + argv[cursor] +
                       "' " + fault + "\n";
            ++cursor;
        }
    }
    return "";
}

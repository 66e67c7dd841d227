// Fuzz target: the simulator's chip file loader. An odd first input byte has
// the check line recomputed, so the parser behind the checksum is reached; a
// chip that loads must save and load again unchanged, and drive a board.
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/board.h"
#include "sim/chip_file.h"

namespace {
std::string with_check(std::string text) {
    size_t tail = text.rfind("check ");
    if (tail != std::string::npos && (tail == 0 || text[tail - 1] == '\n')) text.resize(tail);
    if (!text.empty() && text.back() != '\n') text += '\n';
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    char check[32];
    snprintf(check, sizeof check, "check %08X\n", h);
    return text + check;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return -1;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] & 1) text = with_check(text);
    sim::chip c;
    std::string error;
    if (!sim::parse_chip(text, c, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const std::string saved = sim::format_chip(c);
    sim::chip again;
    if (!sim::parse_chip(saved, again, error) || sim::format_chip(again) != saved) __builtin_trap();
    // The loaded faults, geometry and cable drive the lines: the input's
    // bytes as data register values, each followed by a status read, with the
    // ByteBlaster's buffer on.
    sim::board b(std::move(c));
    b.write(sim::control_port, sim::buffer_on_control);
    for (size_t i = 1; i < size && i < 256; ++i) {
        b.write(sim::data_port, data[i]);
        b.read(sim::status_port);
    }
    return 0;
}

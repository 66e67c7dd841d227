// Installs the recording port behind outportb/inportb.
#include "support/recording_port.h"

#include <stdexcept>
#include <string>

#include "port/lines.h"

std::function<uint8_t(uint8_t)> echoing_status(uint8_t answer) {
    return [answer, bit = 0u, in = 0u](uint8_t data) mutable -> uint8_t {
        const uint8_t sck_mask = byteblaster.sck, mosi_mask = byteblaster.mosi;
        const uint8_t miso_mask = byteblaster.miso;
        if (!(data & sck_mask)) return miso_mask; // inverted: MISO low
        const uint32_t byte = bit / 8 % 4, shift = 7 - bit % 8;
        const uint32_t out = byte == 3 ? answer : byte == 0 ? 0u : (in >> bit % 8) & 0xFF;
        in = in << 1 | ((data & mosi_mask) ? 1u : 0u);
        ++bit;
        return ((out >> shift) & 1) ? 0x00 : miso_mask;
    };
}

namespace {
recording_port &installed(run_state &run) {
    auto p = std::make_unique<recording_port>();
    recording_port &ref = *p;
    run.lpt.backend = std::move(p);
    return ref;
}
} // namespace

recording_run::recording_run(const char *chip) : port(installed(run)) {
    if (chip) {
        run.part = find_chip(chip);
        if (!run.part) throw std::invalid_argument(std::string("no part named ") + chip);
    }
}

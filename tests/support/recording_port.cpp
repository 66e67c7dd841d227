// Installs the recording port behind outportb/inportb.
#include "support/recording_port.h"

#include "port/lines.h"

std::function<uint8_t(uint8_t)> echoing_status(uint8_t answer) {
    return [answer, bit = 0u, in = 0u](uint8_t data) mutable -> uint8_t {
        if (!(data & sck_mask)) return miso_mask; // inverted: MISO low
        const uint32_t byte = bit / 8 % 4, shift = 7 - bit % 8;
        const uint32_t out = byte == 3 ? answer : byte == 0 ? 0u : (in >> bit % 8) & 0xFF;
        in = in << 1 | ((data & mosi_mask) ? 1u : 0u);
        ++bit;
        return ((out >> shift) & 1) ? 0x00 : miso_mask;
    };
}

recording_port &install_recording_port() {
    auto port = std::make_unique<recording_port>();
    recording_port &ref = *port;
    set_port_backend(std::move(port));
    lpt_data = 0;
    return ref;
}

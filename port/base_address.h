// The port's base address as `inpout:BASE` and `porttalk:BASE` give it: the
// three registers lie at BASE, BASE+1 and BASE+2. A PCI or PCIe card's ECP
// extended control register may follow a comma: `inpout:D010,D402`.
#pragma once
#include <cstdint>
#include <string>

constexpr uint16_t default_port_base = 0x378;

struct port_base {
    uint16_t base = default_port_base;
    uint16_t ecr = 0;    // 0: none given
    std::string refusal; // when not empty: the one line saying why, and no base
};

// `text` follows the colon, each address hexadecimal with or without 0x;
// nullptr when the name had no colon, which means the default base.
port_base parse_port_base(const char *text);

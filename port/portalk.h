// The PortTalk driver binding: the device requests, encoded by platform-free
// code over the thin Win32 layer, so tests can put a fake in its place.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "port/port.h"
#include "port/win32_layer.h"

// Device type 0x9C40, functions 0x904 and 0x905, buffered, any access.
constexpr uint32_t portalk_read_code = 0x9C402410;
constexpr uint32_t portalk_write_code = 0x9C402414;

// Port number little-endian, then the byte to write.
std::array<uint8_t, 3> write_request(uint16_t port, uint8_t value);
// Port number little-endian; the driver's reply overwrites the first byte.
std::array<uint8_t, 2> read_request(uint16_t port);

// Opens \\.\PortTalk into `port`, starting or installing the driver when the
// first open fails: 0 when the device is open, 0xFF when not, with the line
// that says so in `reason`. `port` is set either way; with the device closed
// every request fails. The backend reaches the ports base to base + 2.
uint8_t open_portalk(win32_layer &w, uint16_t base, std::unique_ptr<port_backend> &port,
                     std::string &reason);

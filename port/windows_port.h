// Which Windows backend serves a run: PortTalk as always, InpOut when asked
// for, and InpOut in PortTalk's place when that gives no port.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "port/port.h"
#include "port/win32_layer.h"

// TOLMEKO_PORT unset: the PortTalk driver at 0x378, opened, started or
// installed; when that gives no usable port and the InpOut DLL lies beside the
// exe, one line and InpOut at 0x378. Where PortTalk cannot load (`portalk_loads`
// false: a 64-bit process, on a 64-bit Windows), InpOut at 0x378 at once.
// 0 when the port is usable, 0xFF when not. `port` is set, a failed PortTalk
// device included, unless InpOut refused: then `reason` holds its line.
uint8_t open_windows_default(win32_layer &w, bool portalk_loads,
                             std::unique_ptr<port_backend> &port, std::string &reason);

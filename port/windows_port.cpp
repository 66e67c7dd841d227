// The choice of a Windows backend from TOLMEKO_PORT, and the fall-back from
// PortTalk to InpOut for a run that names none.
#include "port/windows_port.h"

#include <cstdio>

#include "port/base_address.h"
#include "port/inpout.h"
#include "port/portalk.h"

uint8_t open_windows_default(win32_layer &w, bool portalk_loads,
                             std::unique_ptr<port_backend> &port, std::string &reason) {
    if (portalk_loads) {
        if (open_portalk(w, default_port_base, port, reason) == 0) return 0;
        if (!inpout_dll_beside_exe(w)) return 0xFF;
        fputs(reason.c_str(), stdout);
        printf("InpOut: PortTalk unusable, going on through %s beside tolmeko.exe at 0x378\n",
               inpout_dll_name());
    }
    backend_result inpout = make_inpout_port(w, default_port_base);
    port = std::move(inpout.backend);
    reason = inpout.reason;
    return port ? 0 : 0xFF;
}

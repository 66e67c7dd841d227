// The choice of a Windows backend from TOLMEKO_PORT, and the fall-back from
// PortTalk to InpOut for a run that names none.
#include "port/windows_port.h"

#include <cstdio>

#include "port/base_address.h"
#include "port/inpout.h"
#include "port/portalk.h"

uint8_t open_windows_default(win32_layer &w, std::unique_ptr<port_backend> &port,
                             std::string &reason) {
    if (open_portalk(w, default_port_base, port) == 0) return 0;
    if (!inpout_dll_beside_exe(w)) return 0xFF;
    printf("InpOut: PortTalk unusable, going on through %s beside tolmeko.exe at 0x378\n",
           inpout_dll_name());
    opened_port inpout = make_inpout_port(w, default_port_base);
    port = std::move(inpout.backend);
    reason = inpout.reason;
    return port ? 0 : 0xFF;
}

#ifdef _WIN32
#include <cstdlib>
#include <cstring>

#include "cli/status.h"
#include "port/lines.h"

namespace {
// The line driver names the registers by their standard addresses; the
// Windows backends take offsets from their own base.
struct standard_registers : port_backend {
    std::unique_ptr<port_backend> inner;
    explicit standard_registers(std::unique_ptr<port_backend> p) : inner(std::move(p)) {}
    static uint16_t offset(uint16_t port) { return static_cast<uint16_t>(port - lpt_data_reg); }
    bool write(uint16_t port, uint8_t value, int &error) override {
        return inner->write(offset(port), value, error);
    }
    bool read(uint16_t port, uint8_t &value, int &error) override {
        return inner->read(offset(port), value, error);
    }
    void close() override { inner->close(); }
};

// `name` alone or `name:BASE`; base_text is then nullptr or what follows the colon.
bool chooses(const char *choice, const char *name, const char *&base_text) {
    size_t n = strlen(name);
    if (strncmp(choice, name, n) != 0 || (choice[n] != '\0' && choice[n] != ':')) return false;
    base_text = choice[n] == ':' ? choice + n + 1 : nullptr;
    return true;
}
} // namespace

uint8_t open_windows_port(const char *choice, std::unique_ptr<port_backend> &port) {
    win32_layer &w = system_win32();
    const char *base_text = nullptr;
    std::string reason;
    uint8_t result = 0xFF;
    if (choice && chooses(choice, "porttalk", base_text)) {
        port_base at = parse_port_base(base_text);
        reason = at.refusal;
        if (reason.empty()) result = open_portalk(w, at.base, port);
    } else if (choice && chooses(choice, "inpout", base_text)) {
        port_base at = parse_port_base(base_text);
        reason = at.refusal;
        if (reason.empty()) {
            opened_port inpout = make_inpout_port(w, at.base);
            port = std::move(inpout.backend);
            reason = inpout.reason;
            result = 0;
        }
    } else {
        result = open_windows_default(w, port, reason);
    }
    if (!reason.empty()) {
        fputs(reason.c_str(), stdout);
        fflush(stdout);
        exit(exit_failure);
    }
    port = std::make_unique<standard_registers>(std::move(port));
    return result;
}
#endif

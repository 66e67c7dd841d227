// InpOut backend: each register access is one call of the DLL's Out32 or Inp32.
// The DLL opens its driver when it is loaded, and installs it on first use,
// which needs administrator rights once.
#include "port/inpout.h"

namespace {
struct inpout_port : port_backend {
    uint64_t clock_tick_ns() override { return steady_tick_ns(); }
    win32_layer &w;
    win_handle dll;
    void *out32;
    void *inp32;
    inpout_port(win32_layer &layer, win_handle module, void *out, void *in, uint16_t at)
        : w(layer), dll(module), out32(out), inp32(in) {
        base = at;
    }
    ~inpout_port() override { close(); }

    // The DLL takes a signed short: ports from 0x8000 on as the same 16 bits.
    int16_t at(port_reg reg) const { return static_cast<int16_t>(address(reg)); }

    // Out32 and Inp32 report nothing; an access cannot fail here.
    const char *name() const override { return "InpOut driver"; }
    bool write(port_reg reg, uint8_t value, int &) override {
        w.out32(out32, at(reg), value);
        return true;
    }
    bool read(port_reg reg, uint8_t &value, int &) override {
        value = static_cast<uint8_t>(w.inp32(inp32, at(reg)) & 0xFF);
        return true;
    }
    void close() override {
        if (!dll) return;
        w.free_library(dll);
        dll = nullptr;
    }
};

// The DLL's absolute path; empty when the exe's directory is unknown, since a
// bare name would be searched for along the current directory and PATH.
std::wstring dll_path(win32_layer &w) {
    const std::wstring dir = w.module_directory_wide();
    if (dir.empty()) return dir;
    const std::string name = inpout_dll_name();
    return dir + std::wstring(name.begin(), name.end());
}

bool present(win32_layer &w, const std::wstring &path) {
    return !path.empty() && w.file_attributes(path) != invalid_file_attributes;
}

backend_result refuse(const std::string &line) {
    return {nullptr, "InpOut: " + line + "\n", nullptr};
}
} // namespace

const char *inpout_dll_name() {
    return sizeof(void *) == 8 ? "inpoutx64.dll" : "inpout32.dll";
}

bool inpout_dll_beside_exe(win32_layer &w) {
    return present(w, dll_path(w));
}

backend_result make_inpout_port(win32_layer &w, uint16_t base) {
    const std::string name = inpout_dll_name();
    const std::wstring path = dll_path(w);
    if (!present(w, path)) return refuse(name + " not found beside tolmeko.exe");
    win_handle dll = w.load_library(path);
    if (!dll)
        return refuse(name + " beside tolmeko.exe could not be loaded, error " +
                      std::to_string(w.last_error()));
    void *functions[3] = {};
    const char *exports[3] = {"Out32", "Inp32", "IsInpOutDriverOpen"};
    for (int i = 0; i < 3; ++i) {
        functions[i] = w.proc_address(dll, exports[i]);
        if (!functions[i]) {
            w.free_library(dll);
            return refuse(name + " has no function " + exports[i]);
        }
    }
    if (!w.is_inpout_driver_open(functions[2])) {
        w.free_library(dll);
        return refuse("driver not open; the first run needs administrator rights to install it");
    }
    return {std::make_unique<inpout_port>(w, dll, functions[0], functions[1], base), "", nullptr};
}

// A stand-in for the Win32 calls of the Windows backends: a small model of the
// service manager, the driver file, the PortTalk device and the InpOut DLL,
// which logs every call with its arguments and checks that each handle it gave
// out is closed once.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "port/win32_layer.h"

// One DeviceIoControl call as the device saw it. The input is a copy, so a test can compare it
// after the caller's buffer has been reused.
struct device_request {
    uint32_t code;
    std::vector<uint8_t> in;
    uint32_t out_size;
    bool out_is_in; // the reply buffer is the request buffer
    bool operator==(const device_request &o) const = default;
};

// One call of the InpOut DLL's Out32 ('W') or Inp32 ('R').
struct inpout_access {
    char kind;
    int16_t port;
    int16_t data; // written, or answered
    bool operator==(const inpout_access &o) const = default;
};

// Tests set the first group of fields, run a backend and then read the second group. The calls
// also move the world on: copy_file sets driver_file, create_service sets service_exists,
// start_service needs driver_file and sets running, and create_file opens the device once running
// is set. A test can start at any point of that chain by presetting the flags.
struct fake_win32 : win32_layer {
    // The world the calls see.
    std::vector<uint32_t> manager_errors; // the nth OpenSCManagerA fails with the nth code, 0 opens
    uint32_t open_service_error = 0; // OpenServiceA fails with this even when the service exists
    // Also set by a successful create_service, so a later open_service finds it.
    bool service_exists = false;
    // Set by start_service; no call here clears it.
    bool running = false;
    std::string exe_dir = "C:\\tolmeko\\"; // empty: GetModuleFileName fails
    bool source_file = false;              // PortTalk.sys beside the exe
    bool current_dir_file = false;         // PortTalk.sys in the current directory
    bool driver_file = false;              // PortTalk.sys in the driver directory
    std::string system_dir = "C:\\WINDOWS\\system32";
    uint32_t create_error = 0; // CreateServiceA fails with this when non-zero
    bool device_opens_without_driver = false;
    uint8_t port_value = 0x5A; // what a read of the device answers
    uint32_t device_error = 0; // every request fails with this when non-zero
    bool inpout_dll = false;   // inpoutx64.dll (inpout32.dll) beside the exe
    uint32_t load_error = 0;   // LoadLibraryExW fails with this when non-zero
    std::set<std::string> missing_exports;
    bool inpout_driver_open = true;
    int16_t inp32_value = 0x5A;

    // What the calls did.
    std::vector<std::string> calls;
    std::vector<device_request> requests;
    std::vector<inpout_access> inpout_accesses;
    std::string copied_to;
    // A matching close removes the entry, so an empty map at the end means that nothing leaked.
    std::map<win_handle, std::string> open_handles; // handle -> kind
    int closes_of_unknown_handles = 0;
    int calls_of_wrong_exports = 0; // Out32 called through Inp32's address or the like

    // Holds the code of the latest failed call. Successful calls do not reset it, so it means
    // something only straight after a failure. Reading it is not logged.
    uint32_t last_error() override { return error; }

    win_handle create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                           uint32_t attributes) override {
        log("CreateFileA", {path, hex(access), hex(share), hex(disposition), hex(attributes)});
        if (std::string(path) != "\\\\.\\PortTalk" || !(running || device_opens_without_driver))
            return fail(2, invalid_handle());
        return give("device");
    }

    bool device_io_control(win_handle device, uint32_t code, void *in, uint32_t in_size, void *out,
                           uint32_t out_size, uint32_t &) override {
        log("DeviceIoControl", {kind(device), hex(code)});
        auto *bytes = static_cast<uint8_t *>(in);
        // Recorded before the checks, so refused requests show up too, and before the reply is
        // written, which would overwrite the input when both buffers are the same.
        requests.push_back(
            {code, std::vector<uint8_t>(bytes, bytes + in_size), out_size, out == in});
        if (!open_handles.count(device)) return fail(6, false);
        if (device_error) return fail(device_error, false);
        // Only the first reply byte is filled in, and the returned-size argument is left
        // untouched.
        if (out_size) static_cast<uint8_t *>(out)[0] = port_value;
        return true;
    }

    // Accepts device handles only: a service or manager handle passed here is counted as a wrong
    // close and stays open.
    bool close_handle(win_handle handle) override { return take(handle, "device", "CloseHandle"); }

    win_handle open_sc_manager(const char *machine, const char *database,
                               uint32_t access) override {
        log("OpenSCManagerA", {text(machine), text(database), hex(access)});
        // Counts failed attempts as well. With manager_errors {5, 0} the first call fails with 5
        // and the second opens; calls past the end of the list open too.
        size_t n = manager_opens++;
        if (n < manager_errors.size() && manager_errors[n]) return fail(manager_errors[n], nullptr);
        return give("manager");
    }

    win_handle open_service(win_handle manager, const char *name, uint32_t access) override {
        log("OpenServiceA", {kind(manager), name, hex(access)});
        // Comes before the existence test, so a test can have a service that is there but cannot
        // be opened.
        if (open_service_error) return fail(open_service_error, nullptr);
        if (!service_exists || std::string(name) != "PortTalk")
            return fail(error_service_does_not_exist, nullptr);
        return give("service");
    }

    bool start_service(win_handle service) override {
        log("StartServiceA", {kind(service)});
        // Tested before the driver file, so a service preset as running reports that even when
        // driver_file is false.
        if (running) return fail(error_service_already_running, false);
        if (!driver_file) return fail(2, false);
        running = true;
        return true;
    }

    win_handle create_service(win_handle manager, const char *name, const char *display,
                              uint32_t access, uint32_t type, uint32_t start,
                              uint32_t error_control, const char *binary_path) override {
        log("CreateServiceA", {kind(manager), name, display, hex(access), hex(type), hex(start),
                               hex(error_control), binary_path});
        // A forced error wins over an existing service and leaves service_exists alone. The binary
        // path is only logged, not checked against driver_file.
        if (create_error) return fail(create_error, nullptr);
        if (service_exists) return fail(error_service_exists, nullptr);
        service_exists = true;
        return give("service");
    }

    bool close_service_handle(win_handle handle) override {
        // A manager or service handle is expected to be what it is. Any other kind, such as a
        // device or an already closed handle, is expected to be a service, which cannot match, so
        // take counts it.
        return take(handle, kind(handle) == "manager" ? "manager" : "service",
                    "CloseServiceHandle");
    }

    uint32_t system_directory(char *buffer, uint32_t size) override {
        log("GetSystemDirectoryA", {std::to_string(size)});
        // As in Win32, a short buffer is left unwritten and the size needed, with the terminator,
        // is returned. The default directory has 19 characters: a size of 19 returns 20, while a
        // size of 20 copies it and returns 19.
        if (system_dir.size() >= size) return static_cast<uint32_t>(system_dir.size() + 1);
        memcpy(buffer, system_dir.c_str(), system_dir.size() + 1);
        return static_cast<uint32_t>(system_dir.size());
    }

    char *append(char *to, const char *from) override {
        // Logged first, so the entry shows the target text before the append. The caller must
        // provide the room, as strcat checks nothing.
        log("lstrcatA", {to, from});
        return strcat(to, from);
    }

    bool copy_file(const char *from, const char *to, bool fail_if_exists) override {
        log("CopyFileA", {from, to, fail_if_exists ? "true" : "false"});
        // The source must be spelled exactly as one of the two known places, and its flag must be
        // set. The target is not checked, only kept in copied_to, and fail_if_exists is only
        // logged.
        bool beside_exe = source_file && from == exe_dir + "PortTalk.sys";
        bool in_current_dir = current_dir_file && std::string(from) == "PortTalk.sys";
        if (!beside_exe && !in_current_dir) return fail(2, false);
        copied_to = to;
        driver_file = true;
        return true;
    }

    std::string module_directory() override {
        log("GetModuleFileNameA", {});
        return exe_dir;
    }

    std::wstring module_directory_wide() override {
        log("GetModuleFileNameW", {});
        // Widens each char separately, as narrow does in reverse, so the paths used in tests must
        // be plain ASCII.
        return std::wstring(exe_dir.begin(), exe_dir.end());
    }

    uint32_t file_attributes(const std::wstring &path) override {
        log("GetFileAttributesW", {narrow(path)});
        // Knows two files only, each by its exact full path including letter case. The driver's
        // presence follows driver_file, so a successful copy_file makes it visible here.
        const bool there = (inpout_dll && narrow(path) == dll_path()) ||
                           (driver_file && narrow(path) == system_dir + "\\Drivers\\PortTalk.sys");
        return there ? file_attribute_normal : fail(2, invalid_file_attributes);
    }

    win_handle load_library(const std::wstring &path) override {
        log("LoadLibraryExW", {narrow(path)});
        // A bare DLL name fails as if the file were absent, which catches a load that relies on
        // the search path. load_error applies only once the path is right.
        if (!inpout_dll || narrow(path) != dll_path()) return fail(126, nullptr);
        if (load_error) return fail(load_error, nullptr);
        return give("dll");
    }

    void *proc_address(win_handle module, const char *name) override {
        log("GetProcAddress", {kind(module), name});
        if (kind(module) != "dll" || missing_exports.count(name)) return fail(127, nullptr);
        // The address of each string stands in for the function's address. They are static so that
        // the pointers stay valid, and expect_export can read the name back through them.
        static const std::string exports[] = {"Out32", "Inp32", "IsInpOutDriverOpen"};
        for (const std::string &e : exports)
            if (e == name) return const_cast<std::string *>(&e);
        return fail(127, nullptr);
    }

    bool free_library(win_handle module) override { return take(module, "dll", "FreeLibrary"); }

    void out32(void *function, int16_t port, int16_t data) override {
        expect_export(function, "Out32");
        // Port accesses go here rather than into calls, so their order among themselves is kept
        // but not their order relative to the logged calls.
        inpout_accesses.push_back({'W', port, data});
    }

    int16_t inp32(void *function, int16_t port) override {
        expect_export(function, "Inp32");
        inpout_accesses.push_back({'R', port, inp32_value});
        return inp32_value;
    }

    bool is_inpout_driver_open(void *function) override {
        log("IsInpOutDriverOpen", {});
        expect_export(function, "IsInpOutDriverOpen");
        return inpout_driver_open;
    }

    // The DLL's path as the program must ask for it: beside the exe.
    std::string dll_path() const {
        return exe_dir + (sizeof(void *) == 8 ? "inpoutx64.dll" : "inpout32.dll");
    }

  private:
    uint32_t error = 0;
    // Starts above zero so that no handle is null, and only grows, so a closed handle is never
    // given out again and stays recognisable as stale.
    uintptr_t next_handle = 0x100;
    size_t manager_opens = 0;

    // Lets a call record its error and return its own failure value, be it false, a null handle or
    // an attribute mask, in one statement.
    template <typename T> T fail(uint32_t code, T result) {
        error = code;
        return result;
    }
    win_handle give(const std::string &what) {
        win_handle h = reinterpret_cast<win_handle>(next_handle++);
        open_handles[h] = what;
        return h;
    }
    // Shared by the three close calls. The kind is logged before the entry is erased: a first
    // close logs device, a second one logs stale, raises the counter and fails.
    bool take(win_handle h, const std::string &what, const std::string &call) {
        log(call, {kind(h)});
        auto it = open_handles.find(h);
        if (it == open_handles.end() || it->second != what) {
            ++closes_of_unknown_handles;
            return fail(6, false);
        }
        open_handles.erase(it);
        return true;
    }
    std::string kind(win_handle h) const {
        auto it = open_handles.find(h);
        return it == open_handles.end() ? (h ? "stale" : "null") : it->second;
    }
    static std::string hex(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
        return b;
    }
    // A null argument is logged as a word, since building a std::string from a null pointer is
    // undefined.
    static std::string text(const char *s) { return s ? s : "null"; }
    static std::string narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }
    void expect_export(void *function, const std::string &name) {
        // The pointer must be null or come from proc_address, because it is read as a std::string.
        // Null counts as a wrong export.
        if (!function || *static_cast<std::string *>(function) != name) ++calls_of_wrong_exports;
    }
    // Builds one line per call, for example DeviceIoControl(device, 0x10), which tests can compare
    // as text.
    void log(const std::string &call, const std::vector<std::string> &args) {
        std::string line = call + "(";
        for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
        calls.push_back(line + ")");
    }
};

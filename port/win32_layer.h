// The thin layer of Win32 calls under the Windows backends and the PortTalk
// driver's installation: one member per call, so tests can put a fake in its place.
#pragma once
#include <cstdint>
#include <string>

// An opaque Win32 handle (a file, a service, a loaded module); the layer hands
// these through unchanged.
using win_handle = void *;
inline win_handle invalid_handle() {
    return reinterpret_cast<win_handle>(intptr_t{-1});
}

// The Win32 values used here, as windows.h defines them.
constexpr uint32_t generic_read = 0x80000000;
constexpr uint32_t open_existing = 3;
constexpr uint32_t file_attribute_normal = 0x80;
constexpr uint32_t invalid_file_attributes = 0xFFFFFFFF;
constexpr uint32_t sc_manager_all_access = 0xF003F;
constexpr uint32_t service_all_access = 0xF01FF;
constexpr uint32_t service_kernel_driver = 1;
constexpr uint32_t service_demand_start = 3;
constexpr uint32_t service_error_normal = 1;
constexpr uint32_t error_access_denied = 5;
constexpr uint32_t error_invalid_name = 123;
constexpr uint32_t error_service_already_running = 1056;
constexpr uint32_t error_service_does_not_exist = 1060;
constexpr uint32_t error_service_exists = 1073;

// One member per Win32 call, with that call's arguments; no logic of its own.
struct win32_layer {
    virtual ~win32_layer() = default;
    virtual uint32_t last_error() = 0;
    // CreateFileA with no security attributes and no template file.
    virtual win_handle create_file(const char *path, uint32_t access, uint32_t share,
                                   uint32_t disposition, uint32_t attributes) = 0;
    // DeviceIoControl with no overlapped structure.
    virtual bool device_io_control(win_handle device, uint32_t code, void *in, uint32_t in_size,
                                   void *out, uint32_t out_size, uint32_t &returned) = 0;
    virtual bool close_handle(win_handle handle) = 0;
    virtual win_handle open_sc_manager(const char *machine, const char *database,
                                       uint32_t access) = 0;
    virtual win_handle open_service(win_handle manager, const char *name, uint32_t access) = 0;
    // StartServiceA with no arguments.
    virtual bool start_service(win_handle service) = 0;
    // CreateServiceA with no load order group, tag, dependencies, account or password.
    virtual win_handle create_service(win_handle manager, const char *name, const char *display,
                                      uint32_t access, uint32_t type, uint32_t start,
                                      uint32_t error_control, const char *binary_path) = 0;
    virtual bool close_service_handle(win_handle handle) = 0;
    virtual uint32_t system_directory(char *buffer, uint32_t size) = 0;
    // lstrcatA
    virtual char *append(char *to, const char *from) = 0;
    virtual bool copy_file(const char *from, const char *to, bool fail_if_exists) = 0;

    // GetModuleFileNameA and GetModuleFileNameW of the exe, cut after the last
    // backslash: the directory the exe lies in, with its trailing backslash.
    virtual std::string module_directory() = 0;
    virtual std::wstring module_directory_wide() = 0;
    // GetFileAttributesW: invalid_file_attributes when there is no such file.
    virtual uint32_t file_attributes(const std::wstring &path) = 0;
    // LoadLibraryExW with no file handle and no flags; nullptr on failure.
    virtual win_handle load_library(const std::wstring &path) = 0;
    // GetProcAddress: nullptr when the module has no such export.
    virtual void *proc_address(win_handle module, const char *name) = 0;
    virtual bool free_library(win_handle module) = 0;
    // Calls of the InpOut DLL's __stdcall exports at the addresses proc_address
    // gave: Out32, Inp32 and IsInpOutDriverOpen.
    virtual void out32(void *function, int16_t port, int16_t data) = 0;
    virtual int16_t inp32(void *function, int16_t port) = 0;
    virtual bool is_inpout_driver_open(void *function) = 0;
};

#ifdef _WIN32
// The real calls of kernel32 and advapi32.
win32_layer &system_win32();
#endif

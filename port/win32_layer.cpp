// The thin layer over the real kernel32 and advapi32 calls of the Windows
// backends, and the calls into the InpOut DLL with its calling convention.
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "port/win32_layer.h"

// Ties the portable constants to the values in windows.h, so a mismatch stops the build, and
// implements the Win32 layer by forwarding each member to its system call. Handles cross the
// interface as plain pointers and are cast back to the type a call wants. Results come back
// without being interpreted, so a caller that needs the reason for a failure asks last_error next.
static_assert(generic_read == GENERIC_READ && open_existing == OPEN_EXISTING);
static_assert(file_attribute_normal == FILE_ATTRIBUTE_NORMAL);
static_assert(invalid_file_attributes == INVALID_FILE_ATTRIBUTES);
static_assert(sc_manager_all_access == SC_MANAGER_ALL_ACCESS);
static_assert(service_all_access == SERVICE_ALL_ACCESS);
static_assert(service_kernel_driver == SERVICE_KERNEL_DRIVER);
static_assert(service_demand_start == SERVICE_DEMAND_START);
static_assert(service_error_normal == SERVICE_ERROR_NORMAL);
static_assert(error_access_denied == ERROR_ACCESS_DENIED);
static_assert(error_invalid_name == ERROR_INVALID_NAME);
static_assert(error_service_already_running == ERROR_SERVICE_ALREADY_RUNNING);
static_assert(error_service_does_not_exist == ERROR_SERVICE_DOES_NOT_EXIST);
static_assert(error_service_exists == ERROR_SERVICE_EXISTS);

namespace {
SC_HANDLE sc(win_handle h) {
    return static_cast<SC_HANDLE>(h);
}

HMODULE module(win_handle h) {
    return static_cast<HMODULE>(h);
}

// The exports as the DLL's header declares them.
using out32_function = void(__stdcall *)(short, short);
using inp32_function = short(__stdcall *)(short);
using driver_open_function = BOOL(__stdcall *)();

// GetModuleFileName of the exe into a buffer grown until the path fits, then
// cut after its last backslash; empty when the call fails.
template <typename Char, typename Call> std::basic_string<Char> directory_of_exe(Call call) {
    // The buffer is filled in place through data(), so it must have its full size beforehand;
    // reserved capacity would not do.
    std::basic_string<Char> path(MAX_PATH, Char{});
    for (;;) {
        DWORD length = call(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // On truncation the call returns the buffer size itself, so only a smaller length proves
        // that the whole path fitted. A 260-character result in a 260-character buffer means try
        // again.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // Doubling from 260 gives 520, 1040 and so on up to 33280, the first size to reach this
        // limit. A path that does not fit even there yields an empty string.
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    size_t slash = path.rfind(Char{'\\'});
    // The backslash is kept so that a file name can be appended directly: C:\bin\a.exe gives
    // C:\bin\.
    return slash == path.npos ? std::basic_string<Char>() : path.substr(0, slash + 1);
}

struct real_win32 : win32_layer {
    // Must be called straight after the failed call and on the same thread, because a later call
    // may replace the value.
    uint32_t last_error() override { return GetLastError(); }
    win_handle create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                           uint32_t attributes) override {
        // Failure gives INVALID_HANDLE_VALUE, the same as invalid_handle(), whereas the service
        // calls below return null.
        return CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
    }
    bool device_io_control(win_handle device, uint32_t code, void *in, uint32_t in_size, void *out,
                           uint32_t out_size, uint32_t &returned) override {
        // DWORD and uint32_t are distinct types on Windows, so the count goes through a local
        // instead of passing returned by address.
        DWORD count = 0;
        BOOL ok = DeviceIoControl(device, code, in, in_size, out, out_size, &count, nullptr);
        returned = count;
        return ok;
    }
    bool close_handle(win_handle handle) override { return CloseHandle(handle); }
    win_handle open_sc_manager(const char *machine, const char *database,
                               uint32_t access) override {
        return OpenSCManagerA(machine, database, access);
    }
    win_handle open_service(win_handle manager, const char *name, uint32_t access) override {
        return OpenServiceA(sc(manager), name, access);
    }
    bool start_service(win_handle service) override {
        return StartServiceA(sc(service), 0, nullptr);
    }
    win_handle create_service(win_handle manager, const char *name, const char *display,
                              uint32_t access, uint32_t type, uint32_t start,
                              uint32_t error_control, const char *binary_path) override {
        return CreateServiceA(sc(manager), name, display, access, type, start, error_control,
                              binary_path, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    bool close_service_handle(win_handle handle) override { return CloseServiceHandle(sc(handle)); }
    uint32_t system_directory(char *buffer, uint32_t size) override {
        // Returns the length without the terminator, the needed size if the buffer is too small,
        // or 0 on failure.
        return GetSystemDirectoryA(buffer, size);
    }
    // The call is not told the buffer's size, so the caller must leave room for both strings and
    // the terminator.
    char *append(char *to, const char *from) override { return lstrcatA(to, from); }
    bool copy_file(const char *from, const char *to, bool fail_if_exists) override {
        return CopyFileA(from, to, fail_if_exists);
    }
    std::string module_directory() override { return directory_of_exe<char>(GetModuleFileNameA); }
    std::wstring module_directory_wide() override {
        return directory_of_exe<wchar_t>(GetModuleFileNameW);
    }
    uint32_t file_attributes(const std::wstring &path) override {
        return GetFileAttributesW(path.c_str());
    }
    win_handle load_library(const std::wstring &path) override {
        return LoadLibraryExW(path.c_str(), nullptr, 0);
    }
    void *proc_address(win_handle dll, const char *name) override {
        return reinterpret_cast<void *>(GetProcAddress(module(dll), name));
    }
    bool free_library(win_handle dll) override { return FreeLibrary(module(dll)); }
    void out32(void *function, int16_t port, int16_t data) override {
        // The function type must match the export: in a 32-bit process a __stdcall callee removes
        // its own arguments, and a wrong type would unbalance the stack. Ports from 0x8000 up
        // arrive as negative numbers with the same bits.
        reinterpret_cast<out32_function>(function)(port, data);
    }
    int16_t inp32(void *function, int16_t port) override {
        return reinterpret_cast<inp32_function>(function)(port);
    }
    bool is_inpout_driver_open(void *function) override {
        return reinterpret_cast<driver_open_function>(function)();
    }
};
} // namespace

win32_layer &system_win32() {
    // Built on the first call and shared by all callers until the process ends.
    static real_win32 layer;
    return layer;
}
#endif

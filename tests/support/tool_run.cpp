// Running the built binaries and the transcript pieces of their output.
#include "support/tool_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {
std::string quote(const std::string &arg) {
#ifdef _WIN32
    // Double quotes keep an argument with spaces in one piece on the Windows command line, and a
    // quote inside it is written as \".
    std::string q = "\"";
    for (char c : arg) q += c == '"' ? std::string("\\\"") : std::string(1, c);
    return q + "\"";
#else
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so the string is closed, a quoted ' added and
    // the string reopened: it's becomes 'it'\''s'.
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
#endif
}

void set_env(const char *name, const std::string &value) {
#ifdef _WIN32
    // An empty value removes the variable here, which matches the unsetenv branch below.
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}
} // namespace

#ifdef _WIN32
namespace {
// Under load wine now and then fails to start a process: CreateProcess gives
// ERROR_INTERNAL_ERROR (1359) when the new process died in its start-up, before
// any of the program ran. Through cmd.exe that became "Can't recognize ... as an
// internal or external command" (status 9009), or _popen failing, and a test
// saw no output. So the program is started itself, and a start that failed is
// tried again: nothing of the program ran yet.
constexpr int start_tries = 5;

tool_result run_program(const std::string &line) {
    tool_result r;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
        r.out = "no pipe for " + line + ": error " + std::to_string(GetLastError());
        return r;
    }
    // Only the write end is meant for the child. The handles were created inheritable, so the read
    // end has to be taken out again.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    // Both streams share one pipe, so errors and normal output arrive in the order they were
    // written.
    start.hStdOutput = start.hStdError = write_end;
    PROCESS_INFORMATION child{};
    bool started = false;
    DWORD start_error = 0;
    for (int tries = 0; tries < start_tries && !started; ++tries) {
        std::string command = line; // CreateProcessA may write into it
        started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &start, &child);
        if (!started) start_error = GetLastError();
    }
    // The parent's own write end must go before the reading starts. While it is open the pipe
    // never reports its end, and the loop below would hang after the child has exited.
    CloseHandle(write_end);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) {
        CloseHandle(read_end);
        r.out = "could not start " + line + " in " + std::to_string(start_tries) +
                " tries: error " + std::to_string(start_error);
        return r;
    }
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) r.out.append(buf, n);
    CloseHandle(read_end);
    // The wait comes after the output is drained. A child that fills the pipe blocks until
    // somebody reads, so waiting first could stop both.
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    r.status = static_cast<int>(code);
    // A console program's line ends come through as CR LF.
    std::string lf;
    // A CR is dropped only directly before an LF, so "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < r.out.size(); ++i)
        if (!(r.out[i] == '\r' && i + 1 < r.out.size() && r.out[i + 1] == '\n')) lf += r.out[i];
    r.out = lf;
    return r;
}
} // namespace
#endif

tool_result run_tool(const std::string &binary, const std::vector<std::string> &args,
                     const std::string &port, const std::string &trace,
                     const std::string &target_hz) {
    // The child inherits these from the test's own environment. They are set on every call and an
    // empty argument removes the variable, so an env_setting for one of these three names has no
    // effect on a run; pass the value as an argument instead.
    set_env("TOLMEKO_PORT", port);
    set_env("TOLMEKO_TRACE", trace);
    set_env("TOLMEKO_TARGET_HZ", target_hz);
    std::string cmd = quote(binary);
    for (const std::string &a : args) cmd.append(" ").append(quote(a));
#ifdef _WIN32
    tool_result r = run_program(cmd);
#else
    // popen captures standard output only, so the shell is told to send the errors there too.
    cmd += " 2>&1";
    tool_result r;
    if (FILE *pipe = popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        int st = pclose(pipe);
        // A program killed by a signal gets the number a shell would report, for example 128 + 11
        // = 139, which keeps it apart from an ordinary small exit status.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    } else {
        r.out = "could not start " + cmd + ": " + std::strerror(errno);
    }
#endif
    // Cleared again so that a later child started in another way doesn't inherit this run's port,
    // trace or clock.
    set_env("TOLMEKO_PORT", "");
    set_env("TOLMEKO_TRACE", "");
    set_env("TOLMEKO_TARGET_HZ", "");
    return r;
}

tool_result run_tolmeko(const std::string &chip_file, const std::vector<std::string> &args) {
    // The chip file travels in TOLMEKO_PORT, not in the arguments, which stay those of a real run.
    return run_tool(TOLMEKO_BIN, args, "sim:" + chip_file);
}

tool_result run_sim(const std::vector<std::string> &args) {
    return run_tool(TOLMEKO_SIM_BIN, args);
}

tool_result sim_ok(const std::vector<std::string> &args) {
    tool_result r = run_sim(args);
    if (r.status != 0) {
        std::string line = "tolmeko-sim";
        for (const std::string &a : args) line += " " + a;
        // The exception carries the whole command and its output, so a failed preparation step
        // explains itself in the test's report.
        throw std::runtime_error(line + ": status " + std::to_string(r.status) + ", printed \"" +
                                 r.out + "\"");
    }
    return r;
}

env_setting::env_setting(const std::string &name, const std::string &value) : name(name) {
    set_env(name.c_str(), value);
}

env_setting::~env_setting() {
    // The variable is removed, not put back to an earlier value, so two objects for the same name
    // must not be nested.
    set_env(name.c_str(), "");
}

temp_dir::temp_dir() {
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's directories.
    path = (fs::temp_directory_path() /
            ("tolmeko-test-" + std::to_string(rd()) + std::to_string(rd())))
               .string();
    fs::create_directories(path);
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // The error_code form reports trouble without throwing, which a destructor must not do. What
    // can't be removed is left behind.
    fs::remove_all(path, ec);
}

std::string read_file(const std::string &path) {
    // Binary mode keeps CR and LF bytes as they are. A file that can't be opened gives an empty
    // string and no error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string new_chip(const temp_dir &dir, const std::string &chip,
                     const std::vector<std::string> &settings) {
    // The counter runs on across all directories of the process, so several chips in one directory
    // get files of their own: chip0, chip1 and so on.
    static int serial = 0;
    std::string file = dir.file("chip" + std::to_string(serial++));
    // A misspelt name or setting must not leave some other chip behind.
    sim_ok({"new", file, chip});
    if (!settings.empty()) {
        std::vector<std::string> args = {"set", file};
        args.insert(args.end(), settings.begin(), settings.end());
        sim_ok(args);
    }
    return file;
}

std::string sim_show(const std::string &chip_file, const std::string &key) {
    const tool_result shown = sim_ok({"show", chip_file});
    std::istringstream lines(shown.out);
    std::string line;
    // The "=" belongs to the prefix, so a key of "fuse" doesn't match a line beginning
    // "fuse-high=".
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    throw std::runtime_error("tolmeko-sim show " + chip_file + " printed no " + key + ": \"" +
                             shown.out + "\"");
}

std::string sim_export(const std::string &chip_file, const std::string &memory) {
    // The export lands beside the chip file, so it goes away with the temp_dir that holds the
    // chip. Exporting the same memory again uses the same path.
    std::string out = chip_file + "." + memory + ".bin";
    sim_ok({"export", chip_file, memory, out});
    return read_file(out);
}

std::string intel_hex(const std::string &bytes, uint32_t base) {
    std::string out;
    char field[16];
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(16, bytes.size() - at));
        // A record holds 16 address bits and no extended address record is written, so base plus
        // the length should stay within 0x10000.
        const unsigned addr = static_cast<unsigned>((base + at) & 0xFFFF);
        std::snprintf(field, sizeof field, ":%02X%04X00", n, addr);
        out += field;
        unsigned sum = n + (addr >> 8) + (addr & 0xFF);
        for (size_t i = 0; i < n; ++i) {
            // char may be signed; without the cast a byte such as 0xCF would enter the sum and the
            // %02X as a negative number.
            const uint8_t b = static_cast<uint8_t>(bytes[at + i]);
            std::snprintf(field, sizeof field, "%02X", b);
            out += field;
            sum += b;
        }
        // The checksum brings the record's byte sum to 0 modulo 256. For bytes 01 02 at address 0
        // the sum is 2 + 0 + 0 + 1 + 2 = 5, so FB ends ":020000000102FB". The outer mask turns
        // 0x100 into 00 when the sum's low byte is 0.
        std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += field;
    }
    return out + ":00000001FF\n";
}

const std::string banner = "\n********************************************\n"
                           "* Universal tolmeko Programmer V0.957 (NT) *\n"
                           "********************************************\n"
                           "Supported types: 1200, 2333, 4333, 103, 8515, Mega16, Mega8\n";

const std::string usage_text =
    "\nE - erase\nW failename - write program memory\nw filename - write data memory\n"
    "R failename - read program memory\nr failename - read data memory\n"
    "L lockbyte - write lock byte\nl - read lock byte\n"
    "F fusenum fusevalue - write fuse byte\nf fusenum - read fuse byte\n"
    "sample: tolmeko T ATMEGA16 E W selfprog.hex F 0 0xCF F 1 0x1 L 0x3C\n"
    "\n"
    "1 TCK        GND  2\n"
    "3 TDO        VCC  4\n"
    "5 TMS        RST  6\n"
    "7 NC          NC  8\n"
    "9 TDI        GND 10\n";

const std::string cable_missing = "ByteBlaster NOT found or POWER OFF (loopback 9-12 absent)\n";

// This must stay above the hints built from it: strings at namespace scope are constructed in the
// order of their definitions, and a hint placed earlier would read one not yet constructed.
const std::string slow_target_hint = "a target clocked below 1 MHz needs TOLMEKO_TARGET_HZ set "
                                     "to its clock, e.g. TOLMEKO_TARGET_HZ=128000\n";
const std::string enable_hint = "Hint: " + slow_target_hint;
const std::string miso_low_hint =
    "Hint: MISO stayed low at every bit read: check the cable's MISO wire; " + slow_target_hint;
const std::string miso_high_hint =
    "Hint: MISO stayed high at every bit read, so nothing answered: check the cable's MISO wire "
    "and the target's power; a part with RSTDISBL or DWEN programmed no longer enters serial "
    "programming\n";

// The signature is passed as printed, such as "0x1E 0x94 0x03", and the name as in test_part's
// detected. An empty name stands for a signature that was read but not recognized, and changes
// only the last line.
std::string startup(const std::string &signature, const std::string &chip_name) {
    return "ByteBlaster found!\n"
           "Trying enable chip programming interface\n"
           "Programming interface enable\n"
           "Trying detect chip type\n"
           "Chip ID: " +
           signature + "\n" +
           (chip_name.empty() ? "Don't recognize this chip type\n"
                              : "Detected chip: " + chip_name + "\n");
}

std::string startup_atmega16() {
    return startup("0x1E 0x94 0x03", "ATMega16");
}

// The InpOut backend: which DLL is loaded from where, the addresses that reach
// Out32 and Inp32, each refusal with its line; and under Windows whole runs
// through a stand-in DLL that records what arrives.
#include <gtest/gtest.h>

#include <algorithm>

#include "port/inpout.h"
#include "support/fake_win32.h"

namespace {
// The name comes from the code under test, so the expected texts below follow the bitness of the
// build. The first test pins it to a literal; without that, a wrong name would only be compared
// with itself.
const std::string dll = inpout_dll_name();
// Built from dll, which must stay above it: objects in one source file are initialised from top to
// bottom.
const std::string dll_path = "C:\\tolmeko\\" + dll;
} // namespace

TEST(inpout, the_dll_of_its_bitness_is_loaded_from_beside_the_exe_by_its_full_path) {
    EXPECT_EQ(dll, sizeof(void *) == 8 ? "inpoutx64.dll" : "inpout32.dll");
    fake_win32 w;
    w.inpout_dll = true;
    backend_result p = make_inpout_port(w, 0x378);
    ASSERT_NE(p.backend, nullptr);
    EXPECT_EQ(p.reason, "");
    // The whole list is compared, so order counts and an extra call fails too: the file is looked
    // for before it is loaded, the exports are resolved next, and the driver is asked last,
    // through the function just found.
    std::vector<std::string> expected = {"GetModuleFileNameW()",
                                         "GetFileAttributesW(" + dll_path + ")",
                                         "LoadLibraryExW(" + dll_path + ")",
                                         "GetProcAddress(dll, Out32)",
                                         "GetProcAddress(dll, Inp32)",
                                         "GetProcAddress(dll, IsInpOutDriverOpen)",
                                         "IsInpOutDriverOpen()"};
    EXPECT_EQ(w.calls, expected);
    EXPECT_TRUE(w.inpout_accesses.empty()); // nothing sent before the run asks
}

TEST(inpout, registers_lie_at_the_base_and_high_ports_keep_their_16_bits) {
    struct {
        uint16_t base;
        port_reg reg;
        // Signed, so ports from 0x8000 up turn negative while their bits stay the same: 0xD010 is
        // passed as -12272, and 0xFFFD + 2 = 0xFFFF as -1.
        int16_t address; // what Out32 and Inp32 receive
    } cases[] = {{0x378, data_reg, 0x378},
                 {0x378, control_reg, 0x37A},
                 {0x7FFE, status_reg, 0x7FFF},
                 {0xD010, data_reg, static_cast<int16_t>(0xD010)},
                 {0xD010, status_reg, static_cast<int16_t>(0xD011)},
                 {0xFFFD, control_reg, -1},
                 {0xD010, ecr_reg, static_cast<int16_t>(0xD402)}}; // the ECR at its own address
    for (const auto &c : cases) {
        fake_win32 w;
        w.inpout_dll = true;
        w.inp32_value = static_cast<int16_t>(0xFFB7); // only the low byte is the port's
        backend_result p = make_inpout_port(w, c.base);
        ASSERT_NE(p.backend, nullptr);
        // Set in every case, though only the last one uses it. The other rows thus also show that
        // a known ECR address does not disturb base plus offset.
        p.backend->ecr = 0xD402;
        int error = 0;
        uint8_t value = 0;
        EXPECT_TRUE(p.backend->write(c.reg, 0x80, error));
        EXPECT_TRUE(p.backend->read(c.reg, value, error));
        EXPECT_EQ(value, 0xB7);
        // The write's record ends with the value sent, the read's with the full word Inp32
        // returned, before it is cut down to 0xB7.
        std::vector<inpout_access> expected = {{'W', c.address, 0x80},
                                               {'R', c.address, static_cast<int16_t>(0xFFB7)}};
        EXPECT_EQ(w.inpout_accesses, expected) << std::hex << c.base << " + " << c.reg;
        EXPECT_EQ(w.calls_of_wrong_exports, 0);
    }
}

// Closing twice and then destroying the backend gives three chances to free the DLL; just one
// FreeLibrary may come of them.
TEST(inpout, close_frees_the_dll_once) {
    fake_win32 w;
    w.inpout_dll = true;
    backend_result p = make_inpout_port(w, 0x378);
    p.backend->close();
    p.backend->close();
    p.backend.reset();
    EXPECT_TRUE(w.open_handles.empty());
    EXPECT_EQ(w.closes_of_unknown_handles, 0);
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "FreeLibrary(dll)"), 1);
}

namespace {
// The setup is a plain function pointer, so its lambda can capture nothing and works only on the
// fake it is given. The name becomes part of the test's name and must therefore be unique and made
// of letters, digits and underscores.
struct refusal_case {
    const char *name;
    void (*setup)(fake_win32 &);
    std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failing case would be shown as raw bytes.
void PrintTo(const refusal_case &c, std::ostream *os) {
    *os << c.name;
}

const refusal_case refusal_cases[] = {
    {"no_dll", [](fake_win32 &) {}, "InpOut: " + dll + " not found beside tolmeko.exe\n"},
    {"exe_directory_unknown",
     [](fake_win32 &w) {
         w.inpout_dll = true;
         // The DLL is present here, but with no directory to build a full path from, the result
         // must be the same refusal as for a missing file.
         w.exe_dir = "";
     },
     "InpOut: " + dll + " not found beside tolmeko.exe\n"},
    {"dll_of_the_other_bitness",
     [](fake_win32 &w) {
         w.inpout_dll = true;
         // The number has to come back in the expected line, which shows that the loader's own
         // error is passed on.
         w.load_error = 193;
     },
     "InpOut: " + dll + " beside tolmeko.exe could not be loaded, error 193\n"},
    {"no_out32",
     [](fake_win32 &w) {
         w.inpout_dll = true;
         // From this case on the DLL has been loaded before the refusal, so these are the cases in
         // which a forgotten FreeLibrary would leave a handle open.
         w.missing_exports = {"Out32"};
     },
     "InpOut: " + dll + " has no function Out32\n"},
    {"no_inp32",
     [](fake_win32 &w) {
         w.inpout_dll = true;
         w.missing_exports = {"Inp32"};
     },
     "InpOut: " + dll + " has no function Inp32\n"},
    {"no_driver_check",
     [](fake_win32 &w) {
         w.inpout_dll = true;
         w.missing_exports = {"IsInpOutDriverOpen"};
     },
     "InpOut: " + dll + " has no function IsInpOutDriverOpen\n"},
    {"driver_not_open",
     [](fake_win32 &w) {
         w.inpout_dll = true;
         w.inpout_driver_open = false;
     },
     "InpOut: driver not open; the first run needs administrator rights to install it\n"},
};

class inpout_refusal : public testing::TestWithParam<refusal_case> {};
} // namespace

TEST_P(inpout_refusal, one_line_no_backend_and_the_dll_freed) {
    fake_win32 w;
    GetParam().setup(w);
    // Capture starts before the call and is ended by GetCapturedStdout below; GoogleTest allows
    // one stdout capture at a time.
    testing::internal::CaptureStdout();
    backend_result p = make_inpout_port(w, 0xD010);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // the caller prints the line
    EXPECT_EQ(p.backend, nullptr);
    EXPECT_EQ(p.reason, GetParam().line);
    EXPECT_TRUE(w.open_handles.empty());
    EXPECT_EQ(w.closes_of_unknown_handles, 0);
    EXPECT_TRUE(w.inpout_accesses.empty());
    // Never a bare name, which the loader would look for in the current directory.
    for (const std::string &call : w.calls) EXPECT_NE(call, "LoadLibraryExW(" + dll + ")");
}

INSTANTIATE_TEST_SUITE_P(inpout, inpout_refusal, testing::ValuesIn(refusal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#include <set>

#include "support/tool_run.h"
#include "support/windows_machine.h"

namespace {
// The stand-in's record, one run of equal accesses a line: "W D010 0080",
// "R D011 B8 x4096".
std::vector<std::string> read_log(const std::string &path) {
    // A log that does not exist gives an empty list, not an error, so callers must check the size
    // before they index.
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Pads to the four digits the log uses: 0x378 becomes "0378", 0xD010 stays "D010".
std::string hex4(unsigned v) {
    char b[8];
    snprintf(b, sizeof b, "%04X", v);
    return b;
}

struct through_dll_case {
    const char *port;
    unsigned base;
    unsigned ecr; // 0: none given
};
} // namespace

TEST(inpout_run, the_cable_and_chip_answer_through_the_dll_at_its_base) {
    for (const through_dll_case &c :
         {through_dll_case{"inpout", 0x378, 0}, through_dll_case{"inpout:0xD010", 0xD010, 0},
          through_dll_case{"inpout:D010,D402", 0xD010, 0xD402}}) {
        SCOPED_TRACE(c.port);
        temp_dir dir;
        const std::string exe = exe_in(dir, "whole");
        // Both variables must be set before the tool starts. Each pass has its own directory, so
        // no log carries over from the previous port.
        scoped_env log("INPOUT_STAND_IN_LOG", dir.file("log"));
        scoped_env base("INPOUT_STAND_IN_BASE", hex4(c.base));
        tool_result r = run_tool(exe, {"E"}, c.port);
        EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\nVrok\n");
        EXPECT_EQ(r.status, 5);

        const std::string data = hex4(c.base), status = hex4(c.base + 1),
                          control = hex4(c.base + 2);
        std::vector<std::string> lines = read_log(dir.file("log"));
        // Stops the test before the iterator arithmetic below can run past the end. At least 9
        // lines remain at least 8 after the pop_back, and the longest expected start is 7 lines.
        ASSERT_GT(lines.size(), 8u);
        // The ECP control register (the stand-in's empty bus answers FF) in
        // PS/2 mode; the cable test: control, then the loopback both ways;
        // MISO floats high while RESET is not yet driven low, and the cable
        // grounds ERROR.
        std::vector<std::string> cable_test = {"W " + control + " 0002", "W " + data + " 0080",
                                               "R " + status + " 30", "W " + data + " 0000",
                                               "R " + status + " 10"};
        std::set<std::string> expected_reached = {"W " + data, "R " + status, "W " + control};
        if (c.ecr) {
            const std::string ecr = hex4(c.ecr);
            // The mode sits in the top three bits: FF with these replaced by 001 and the low five
            // kept is 3F.
            cable_test.insert(cable_test.begin(), {"R " + ecr + " FF", "W " + ecr + " 003F"});
            EXPECT_EQ(lines.back(), "W " + ecr + " 00FF"); // restored after the release
            // Removed so that the release is the last line in both variants, as the check below
            // expects.
            lines.pop_back();
            expected_reached.insert({"R " + ecr, "W " + ecr});
        }
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + cable_test.size()),
                  cable_test);
        EXPECT_EQ(lines.back(), "W " + control + " 0000"); // the release at exit
        std::set<std::string> reached;
        // Six characters keep the direction and the address, "W D010", and drop the value.
        // Comparing sets then shows both that each expected register was reached and that no other
        // address was touched.
        for (const std::string &line : lines) reached.insert(line.substr(0, 6));
        EXPECT_EQ(reached, expected_reached);
    }
}

namespace {
struct start_refusal {
    const char *name;
    const char *stand_in; // beside the exe; "" for none
    const char *port;
    std::string line;
};

void PrintTo(const start_refusal &c, std::ostream *os) {
    *os << c.name;
}

// The out-of-range case has a working DLL beside it, so the address alone causes the refusal:
// 0xFFFE + 2 = 0x10000 no longer fits 16 bits, while 0xFFFD still puts the control register at
// 0xFFFF.
const start_refusal start_refusals[] = {
    {"missing_dll", "", "inpout", "InpOut: " + dll + " not found beside tolmeko.exe\n"},
    {"dll_without_out32", "no_out32", "inpout:0xD010",
     "InpOut: " + dll + " has no function Out32\n"},
    {"driver_not_open", "driver_closed", "inpout",
     "InpOut: driver not open; the first run needs administrator rights to install it\n"},
    {"inpout_base_out_of_range", "whole", "inpout:0xFFFE",
     "Port base address 0xFFFE is outside 0x0001-0xFFFD\n"},
    {"porttalk_base_not_hexadecimal", "", "porttalk:0x37g",
     "Port base address \"0x37g\" is not hexadecimal\n"},
};

class inpout_start : public testing::TestWithParam<start_refusal> {};
} // namespace

TEST_P(inpout_start, ends_with_its_line_and_status_1_before_anything_is_sent) {
    temp_dir dir;
    const std::string exe = exe_in(dir, GetParam().stand_in);
    scoped_env log("INPOUT_STAND_IN_LOG", dir.file("log"));
    tool_result r = run_tool(exe, {"E"}, GetParam().port);
    EXPECT_EQ(r.out, banner + GetParam().line);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("log")));
}

INSTANTIATE_TEST_SUITE_P(inpout_run, inpout_start, testing::ValuesIn(start_refusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(inpout_run, a_dll_in_the_current_directory_is_not_loaded) {
    temp_dir exe_dir, current;
    const std::string exe = exe_in(exe_dir, "");
    std::filesystem::copy_file(std::string(TOLMEKO_INPOUT_STAND_INS) + "/whole/" + dll,
                               current.file(dll));
    scoped_env log("INPOUT_STAND_IN_LOG", current.file("log"));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(current.path);
    tool_result r = run_tool(exe, {"E"}, "inpout");
    // The current directory belongs to the whole process, so it is put back before the checks and
    // before the temporary directories go out of scope; Windows does not delete a directory that
    // is in use as a current one.
    std::filesystem::current_path(before);
    EXPECT_EQ(r.out, banner + "InpOut: " + dll + " not found beside tolmeko.exe\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(current.file("log")));
}
#endif

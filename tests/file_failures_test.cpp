// Files that cannot be used, per command: a missing image, a read-out that
// cannot be created, a disk that fills up, a name too long for the system.
// Each ends with its line and status 1, and no read-out is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "support/tool_run.h"

namespace {

enum class fault { missing, uncreatable, disk_full, too_long };

struct file_case {
    const char *name;
    const char *command;
    fault what;
    const char *line; // the last line printed, before the path
};

void PrintTo(const file_case &c, std::ostream *os) {
    *os << c.name;
}

class file_failure : public testing::TestWithParam<file_case> {};

TEST_P(file_failure, ends_with_its_line_and_leaves_nothing) {
    const file_case &c = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    std::string path;
    switch (c.what) {
    case fault::missing:
        path = dir.file("missing.hex");
        break;
    case fault::uncreatable:
        path = dir.file("no/such/dir/out");
        break;
    case fault::disk_full:
        path = "/dev/full";
        break;
    case fault::too_long:
        path = dir.path + "/" + std::string(4096 - dir.path.size(), 'x');
        break;
    }
#ifdef _WIN32
    if (c.what == fault::disk_full) GTEST_SKIP() << "no /dev/full";
#endif
    const tool_result r = run_tolmeko(chip, {c.command, path, "E"});
    EXPECT_EQ(r.status, 1);
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    if (c.what == fault::disk_full) {
        const std::string tail =
            std::string(c.line) + path + "\nout_file is incomplete: " + path + "\n";
        EXPECT_TRUE(r.out.ends_with(tail)) << r.out.substr(r.out.size() - 200);
    } else {
        EXPECT_EQ(last, c.line + path + "\n");
        std::error_code ec; // a name too long has no status at all
        EXPECT_FALSE(std::filesystem::exists(path, ec));
    }
    EXPECT_EQ(r.out.find("Erase\n"), std::string::npos) << "a command ran after the failure";
}

INSTANTIATE_TEST_SUITE_P(
    files, file_failure,
    testing::Values(
        file_case{"W_missing", "W", fault::missing, "main: Err opening in_file: "},
        file_case{"w_missing", "w", fault::missing, "main: Err opening in_file: "},
        file_case{"W_too_long", "W", fault::too_long, "main: Err opening in_file: "},
        file_case{"w_too_long", "w", fault::too_long, "main: Err opening in_file: "},
        file_case{"R_uncreatable", "R", fault::uncreatable, "main: Err opening in_file: "},
        file_case{"r_uncreatable", "r", fault::uncreatable, "main: Err opening out_file: "},
        file_case{"R_too_long", "R", fault::too_long, "main: Err opening in_file: "},
        file_case{"r_too_long", "r", fault::too_long, "main: Err opening out_file: "},
        file_case{"R_disk_full", "R", fault::disk_full, "dump_pm: Err writing out_file: "},
        file_case{"r_disk_full", "r", fault::disk_full, "dump_dm: Err writing out_file: "}),
    testing::PrintToStringParamName());

} // namespace

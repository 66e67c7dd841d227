// Fuzz target: a whole run, from the command-line check through every command,
// on a simulated chip. First input byte: the chip; second: a fault mid-run;
// the rest: the arguments, one per line. Each run is one call, its state its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/run.h"
#include "sim/chip_file.h"

namespace {
std::string dir;

const char *const models[] = {"AT90S1200", "AT90S2333", "AT90S4433", "AT90S8515", "ATMEGA103",
                              "ATMEGA603", "ATMEGA16",  "ATMEGA8",   "ATTINY13"};
const char *const faults[] = {"", "unplug-at", "miso-stuck-at", "reset-glitch-at"};

// Images a command line can name, rewritten before every run.
const char *const images[][2] = {
    {"a.hex", ":0400000001020304F2\r\n:02001000AA55EF\r\n:00000001FF\r\n"},
    {"b.a90", "000000:0c94\r\n000001:ffff\r\n000010:1234\r\n"},
    {"e.hex", ":020000040000FA\n:03000000112233A7\n:00000001FF\n"},
};

void write(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        __builtin_trap();
}

// The chip file of each chip and fault, made once.
const std::string &chip_text(uint8_t model, uint8_t fault) {
    static std::map<uint16_t, std::string> made;
    model %= std::size(models);
    std::string &text = made[static_cast<uint16_t>(model << 8 | fault)];
    if (text.empty()) {
        sim::chip c = sim::fresh_chip(*sim::find_model(models[model]));
        std::string error;
        if (fault & 3 &&
            !sim::set_value(c, faults[fault & 3], std::to_string((fault >> 2) * 997 + 1), error))
            __builtin_trap();
        text = sim::format_chip(c);
    }
    return text;
}

void fresh_dir(uint8_t model, uint8_t fault) {
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
    write(dir + "/chip", chip_text(model, fault));
    for (const auto &image : images) write(dir + "/" + image[0], image[1]);
}

// Made at the first run, not at start-up: a -jobs parent process runs none.
void make_dir() {
    char pattern[] = "/dev/shm/tolmeko-fuzz-run-XXXXXX";
    dir = mkdtemp(pattern);
    setenv("TOLMEKO_PORT", ("sim:" + dir + "/chip").c_str(), 1);
    unsetenv("TOLMEKO_TRACE");
    // Relative file names of the command line land in the run's directory.
    std::filesystem::current_path(dir);
    if (!freopen("/dev/null", "w", stdout)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return -1;
    std::vector<std::string> args{"tolmeko"};
    std::string arg;
    for (size_t i = 2; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            args.push_back(arg);
            arg.clear();
        } else if (data[i] == '/' || data[i] == '\0') {
            return -1; // stays inside its directory; argv strings hold no NUL
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size == 2) args.pop_back();
    if (args.size() > 33) return -1;
    if (dir.empty()) make_dir();
    fresh_dir(data[0], data[1]);

    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = tolmeko_main(static_cast<int>(args.size()), argv.data());
    switch (status) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 10:
    case 11:
    case 12:
        break;
    default:
        __builtin_trap();
    }
    // The chip file stays loadable whatever the run did.
    sim::chip c;
    std::string error;
    sim::chip_file file;
    if (file.open(dir + "/chip", c, nullptr, error) != sim::chip_file::result::ok) __builtin_trap();
    return 0;
}

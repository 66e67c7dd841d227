// A whole ATmega328P through the GPIO backend: the built tolmeko with the
// GPIO device's stand-in preloaded, at 1 us per line change (one ioctl), at
// the default and at an 8 MHz target clock. Erase, write and page read-back
// of the 32 KiB flash; read-out of the flash; the 1 KiB EEPROM written. The
// time reported is the simulated board's, start-up included.
#ifdef TOLMEKO_GPIO_STAND_IN
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "sim/chip_file.h"
#include "sim/model.h"

namespace {
namespace fs = std::filesystem;

// `size` varied bytes in 16-byte Intel HEX records.
void hex_image(const std::string &path, uint32_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    for (uint32_t addr = 0; addr < size; addr += 16) {
        unsigned sum = 16 + (addr >> 8) + (addr & 0xFF);
        fprintf(f, ":10%04X00", addr & 0xFFFF);
        for (uint32_t i = 0; i < 16; ++i) {
            const unsigned b = ((addr + i) * 167 + 13) & 0xFF;
            sum += b;
            fprintf(f, "%02X", b);
        }
        fprintf(f, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    fprintf(f, ":00000001FF\n");
    fclose(f);
}

// One run of tolmeko on a fresh ATmega328P clocked at target_hz, "DIR/" in
// the commands standing for its directory; the simulated seconds it took.
double simulated_run(const std::vector<std::string> &commands, uint32_t target_hz) {
    const fs::path dir =
        fs::temp_directory_path() / ("tolmeko_gpio_bench" + std::to_string(getpid()));
    fs::create_directories(dir);
    sim::chip chip = sim::fresh_chip(*sim::find_model("ATMEGA328P"));
    chip.fault.clock_hz = target_hz;
    std::ofstream(dir / "chip") << sim::format_chip(chip);
    std::ofstream(dir / "gpiochip0")
        << "label pinctrl-bcm2835\nlines 54\nboard " + (dir / "chip").string() + "\n";
    hex_image((dir / "flash.hex").string(), 32768);
    hex_image((dir / "eeprom.hex").string(), 1024);
    std::vector<std::string> texts = {
        "LD_PRELOAD=" TOLMEKO_GPIO_STAND_IN,
        "GPIO_STAND_IN_DIR=" + dir.string(),
        "GPIO_STAND_IN_CLOCK=" + (dir / "clock").string(),
        "TOLMEKO_PORT=gpio",
        "TOLMEKO_TARGET_HZ=" + std::to_string(target_hz),
        "ASAN_OPTIONS=verify_asan_link_order=0",
    };
    std::vector<std::string> args = {TOLMEKO_BIN};
    for (const std::string &c : commands)
        args.push_back(c.rfind("DIR/", 0) == 0 ? (dir / c.substr(4)).string() : c);
    std::vector<char *> envp, argv;
    for (std::string &t : texts) envp.push_back(t.data());
    for (std::string &a : args) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, TOLMEKO_BIN, &files, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&files);
    double ns = -1;
    std::ifstream(dir / "clock") >> ns;
    fs::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 5 ? ns / 1e9 : -1;
}

void gpio_whole_atmega328p(benchmark::State &state, std::vector<std::string> commands) {
    const uint32_t target_hz = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        const double seconds = simulated_run(commands, target_hz);
        if (seconds < 0) state.SkipWithError("the run did not end with every command done");
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK_CAPTURE(gpio_whole_atmega328p, program_flash, {"E", "W", "DIR/flash.hex"})
    ->Arg(1000000)
    ->Arg(8000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(gpio_whole_atmega328p, read_flash, {"R", "DIR/dump.a90"})
    ->Arg(1000000)
    ->Arg(8000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(gpio_whole_atmega328p, write_eeprom, {"w", "DIR/eeprom.hex"})
    ->Arg(1000000)
    ->Arg(8000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
#endif

// Runs the built tolmeko and tolmeko-sim binaries for end-to-end tests, and
// holds the transcript pieces their output is compared with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct tool_result {
    int status = -1;
    std::string out; // stdout and stderr as the tool printed them
};

// Runs a binary with the arguments, each quoted for the shell, with
// TOLMEKO_PORT set to `port` (unset when empty), TOLMEKO_TRACE to `trace` and
// TOLMEKO_TARGET_HZ to `target_hz`.
tool_result run_tool(const std::string &binary, const std::vector<std::string> &args,
                     const std::string &port = "", const std::string &trace = "",
                     const std::string &target_hz = "");
// tolmeko on the simulator with the chip in `chip_file`.
tool_result run_tolmeko(const std::string &chip_file, const std::vector<std::string> &args);
tool_result run_sim(const std::vector<std::string> &args);
// tolmeko-sim where it must succeed: throws std::runtime_error with the
// arguments, the status and all it printed when it does not.
tool_result sim_ok(const std::vector<std::string> &args);

// An environment variable the binaries run with while the object lives.
struct env_setting {
    std::string name;
    env_setting(const std::string &name, const std::string &value);
    ~env_setting();
    env_setting(const env_setting &) = delete;
    env_setting &operator=(const env_setting &) = delete;
};

// A fresh temporary directory per test, removed when the object goes.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
// A new chip file for `chip` (as tolmeko-sim new names it) with faults set.
std::string new_chip(const temp_dir &dir, const std::string &chip,
                     const std::vector<std::string> &settings = {});
// `key` of `tolmeko-sim show`, e.g. "fuse-low"; throws when it is not shown.
std::string sim_show(const std::string &chip_file, const std::string &key);
// The chip's whole flash or eeprom, via tolmeko-sim export.
std::string sim_export(const std::string &chip_file, const std::string &memory);

// An Intel HEX image of `bytes` from `base` on, 16 to a record, with correct
// checksums and an end record.
std::string intel_hex(const std::string &bytes, uint32_t base = 0);

// Transcript pieces.
extern const std::string banner;
extern const std::string usage_text;
extern const std::string cable_missing;
// The lines after "start_seq: Device programming interface not enabled (XX)":
// the chip answered, but not with the echo; MISO read low at every bit; MISO
// read high at every bit.
extern const std::string enable_hint;
extern const std::string miso_low_hint;
extern const std::string miso_high_hint;
// Cable found, programming enabled, signature line and the detected-chip line.
std::string startup(const std::string &signature, const std::string &chip_name);
std::string startup_atmega16();

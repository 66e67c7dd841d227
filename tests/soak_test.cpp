// Soak: random valid command lines against simulated chips of every type,
// checked against what the chip's semantics imply. Seeded; the seed is
// printed and TOLMEKO_SOAK_SEED replays it, TOLMEKO_SOAK_RUNS sets the count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "sim/chip_file.h"
#include "sim/model.h"
#include "support/parts.h"
#include "support/tool_run.h"

namespace {

struct image {
    uint32_t base = 0;
    std::string bytes;
};

// The bytes of an ATMEL dump, word lines "aaaaaa:wwww" with the low byte first.
std::string dump_bytes(const std::string &text) {
    std::string out;
    for (size_t at = 0; at + 13 <= text.size(); at += 13) {
        const unsigned word =
            static_cast<unsigned>(std::stoul(text.substr(at + 7, 4), nullptr, 16));
        out += static_cast<char>(word & 0xFF);
        out += static_cast<char>(word >> 8);
    }
    return out;
}

TEST(soak, random_command_lines_keep_the_chip_semantics) {
    const char *seed_text = getenv("TOLMEKO_SOAK_SEED");
    const char *runs_text = getenv("TOLMEKO_SOAK_RUNS");
    const unsigned seed =
        seed_text ? static_cast<unsigned>(std::stoul(seed_text)) : std::random_device{}();
    const int runs = runs_text ? std::stoi(runs_text) : 400;
    std::cout << "TOLMEKO_SOAK_SEED=" << seed << " TOLMEKO_SOAK_RUNS=" << runs << "\n";
    std::mt19937 random(seed);
    auto below = [&](uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
    };

    temp_dir dir;
    std::map<std::string, std::string> files;
    // The chip files are written here rather than by tolmeko-sim new: a
    // process start per part would cost more than the runs under wine.
    for (const test_part &c : test_parts) {
        files[c.name] = dir.file(std::string(c.name) + ".chip");
        write_file(files[c.name], sim::format_chip(sim::fresh_chip(*sim::find_model(c.name))));
    }
    int commands = 0;
    for (int run = 0; run < runs; ++run) {
        const test_part &c = test_parts[below(std::size(test_parts))];
        const std::string &chip = files[c.name];
        const bool small = c.flash <= 16384;
        SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(run));
        const std::string flash_before = sim_export(chip, "flash"),
                          eeprom_before = sim_export(chip, "eeprom");

        // Reads, then at most one write group, then reads.
        std::vector<std::string> args;
        std::vector<std::pair<char, std::string>> reads_before, reads_after;
        auto add_reads = [&](std::vector<std::pair<char, std::string>> &into) {
            for (uint32_t n = below(3); n > 0; --n) {
                const uint32_t pick = below(4);
                const std::string out = dir.file("out" + std::to_string(args.size()));
                if (pick == 0 && small) {
                    args.insert(args.end(), {"R", out});
                    into.emplace_back('R', out);
                } else if (pick == 1) {
                    args.insert(args.end(), {"r", out});
                    into.emplace_back('r', out);
                } else if (pick == 2 && c.fuses) {
                    args.insert(args.end(), {"f", std::to_string(below(2))});
                } else if (c.fuses) {
                    args.push_back("l");
                }
            }
        };
        add_reads(reads_before);
        const uint32_t group = below(6); // 0 none, 1 E, 2 E W, 3 W, 4 E w, 5 w
        const bool erase = group == 1 || group == 2 || group == 4;
        const char write = group == 2 || group == 3 ? 'W' : group >= 4 ? 'w' : 0;
        image img;
        if (erase) args.push_back("E");
        if (write) {
            const uint32_t size = write == 'W' ? c.flash : c.eeprom;
            const uint32_t length = 1 + below(std::min<uint32_t>(64, size));
            img.base = below(std::min<uint32_t>(size, 0x10000) - length + 1);
            for (uint32_t i = 0; i < length; ++i) img.bytes += static_cast<char>(below(256));
            const std::string path = dir.file("img" + std::to_string(run) + ".hex");
            write_file(path, intel_hex(img.bytes, img.base));
            args.insert(args.end(), {std::string(1, write), path});
        }
        if (c.fuses && below(8) == 0) {
            // EESAVE stays unprogrammed where the low byte has it: it would keep
            // the EEPROM through an erase. SPIEN stays programmed: serial
            // programming cannot unprogram it, so a 1 would not read back.
            const sim::model &m = *sim::find_model(c.name);
            unsigned low = below(256);
            if (m.eesave.fuse == 1) low |= m.eesave.mask;
            if (m.spien.fuse == 1) low &= ~unsigned{m.spien.mask};
            char value[16];
            std::snprintf(value, sizeof value, "0x%X", low);
            args.insert(args.end(), {"F", "0", value});
        }
        add_reads(reads_after);
        if (args.empty()) args.insert(args.end(), {"r", dir.file("empty")});
        commands += static_cast<int>(args.size());

        const tool_result r = run_tolmeko(chip, args);
        const std::string flash = sim_export(chip, "flash"), eeprom = sim_export(chip, "eeprom");
        const bool refused = write == 'W' && !c.flash_write;
        if (refused) {
            ASSERT_EQ(r.status, 2) << r.out;
            continue;
        }
        // After an erase every write verifies; without one it may not.
        if (erase || write != 'W') {
            ASSERT_EQ(r.status, 5) << r.out;
        } else {
            ASSERT_TRUE(r.status == 5 || r.status == 3 || r.status == 11 || r.status == 12)
                << r.out;
        }
        const std::string &written = write == 'W' ? flash : eeprom;
        if (r.status == 5 && write) {
            ASSERT_EQ(written.substr(img.base, img.bytes.size()), img.bytes);
        }
        if (erase && write == 'W') {
            std::string expected(c.flash, '\xFF');
            expected.replace(img.base, img.bytes.size(), img.bytes);
            ASSERT_TRUE(flash == expected);
        }
        if (erase && write == 'w') {
            std::string expected(c.eeprom, '\xFF');
            expected.replace(img.base, img.bytes.size(), img.bytes);
            ASSERT_TRUE(eeprom == expected);
        }
        // A read-out holds the chip's memory as it was when it ran.
        for (const auto &[kind, path] : reads_before)
            ASSERT_TRUE((kind == 'R' ? dump_bytes(read_file(path)) : read_file(path)) ==
                        (kind == 'R' ? flash_before : eeprom_before));
        if (r.status != 5) continue;
        for (const auto &[kind, path] : reads_after)
            ASSERT_TRUE((kind == 'R' ? dump_bytes(read_file(path)) : read_file(path)) ==
                        (kind == 'R' ? flash : eeprom));
    }
    std::cout << runs << " runs, " << commands << " arguments\n";
}

} // namespace

// Chip files: the text round trip, refusal of damaged files, the lock between
// users of one file, and the sim port backend's loading and saving.
#include "port/port.h"
#include "sim/board.h"
#include "sim/chip_file.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include "port/backend_table.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Gives the text tests a chip with values at the edges: the first and last flash byte, the last of
// the 512 EEPROM bytes, and a list of fault settings, so that a format that drops an end or a
// setting shows up.
sim::chip sample() {
    sim::chip c = sim::fresh_chip(*sim::find_model("ATMEGA8"));
    c.flash[0] = 0x12;
    c.flash.back() = 0x00;
    c.eeprom[511] = 0x7E;
    c.fuse_low = 0x3F;
    c.lock = 0xFC;
    std::string error;
    // The settings go in as text through set_value. A refused one fails the calling test but the
    // loop goes on, so every refusal is reported with its own error.
    for (auto [k, v] : {std::pair{"cable", "unpowered"},
                        {"sync-offset", "5"},
                        {"miso", "low"},
                        {"bad-flash", "1,0x1FFF"},
                        {"bad-eeprom", "9"},
                        {"slow", "2.5"},
                        {"access-ns", "250"},
                        {"clock-read-ns", "20"},
                        {"clock", "8000000"},
                        {"startup-us", "20000"},
                        {"unplug-at", "1000"},
                        {"miso-noise", "30"},
                        {"noise-seed", "77"},
                        {"sync", "never"}})
        EXPECT_TRUE(sim::set_value(c, k, v, error)) << error;
    return c;
}

TEST(sim_file, text_round_trip_keeps_everything) {
    sim::chip c = sample();
    std::string text = sim::format_chip(c);
    sim::chip back;
    std::string error;
    ASSERT_TRUE(sim::parse_chip(text, back, error)) << error;
    // type is a pointer, so parsing has to find the very same model object, not an equal copy.
    EXPECT_EQ(back.type, c.type);
    EXPECT_EQ(back.flash, c.flash);
    EXPECT_EQ(back.eeprom, c.eeprom);
    EXPECT_EQ(back.fuse_low, 0x3F);
    EXPECT_EQ(back.lock, 0xFC);
    EXPECT_EQ(sim::fault_values(back), sim::fault_values(c));
    // Formatting the parsed chip again also covers whatever the text holds that is not compared
    // field by field above.
    EXPECT_EQ(sim::format_chip(back), text);
}

TEST(sim_file, damaged_text_is_refused) {
    const std::string good = sim::format_chip(sample());
    size_t data = good.find("flash ");
    std::string flipped = good;
    // The search from the "flash " line finds that line's end, so +1 is the first character of the
    // next line and +3 its third. Both edits keep the text's length, leaving only the content to
    // give the damage away.
    flipped[good.find('\n', data) + 3] ^= 1;
    std::string bad_hex = good;
    bad_hex[good.find('\n', data) + 1] = 'G';
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"cut in the data", good.substr(0, data + 100)},
        {"cut in the check", good.substr(0, good.size() - 3)},
        {"flipped bit", flipped},
        {"bad hex", bad_hex},
        {"garbage", std::string(5000, '\x01')},
    };
    for (const auto &[what, text] : cases) {
        SCOPED_TRACE(what);
        sim::chip c;
        std::string error;
        EXPECT_FALSE(sim::parse_chip(text, c, error));
        // The string is new for each case, so a reason found here came from this parse.
        EXPECT_FALSE(error.empty());
    }
}

TEST(sim_file, second_user_is_refused_and_save_replaces) {
    temp_dir dir;
    std::string path = dir.file("a.chip");
    sim::chip c, other;
    std::string error;
    sim::chip_file first, second;
    // No file exists yet, so this open makes one of the model passed in and holds its lock.
    ASSERT_EQ(first.open(path, c, &sim::default_model(), error), sim::chip_file::result::ok);
    EXPECT_EQ(c.type, &sim::default_model());
    EXPECT_EQ(second.open(path, other, &sim::default_model(), error),
              sim::chip_file::result::in_use);
    EXPECT_EQ(error, "is in use by another run");
    c.eeprom[3] = 0x33;
    ASSERT_TRUE(first.save(c, error)) << error;
    // The replacement is locked too, until released.
    EXPECT_EQ(second.open(path, other, nullptr, error), sim::chip_file::result::in_use);
    first.release();
    // The object that was refused twice can still open the file once the lock is gone, and it must
    // read the saved byte.
    ASSERT_EQ(second.open(path, other, nullptr, error), sim::chip_file::result::ok) << error;
    EXPECT_EQ(other.eeprom[3], 0x33);
}

TEST(sim_file, corrupt_file_is_refused_untouched) {
    temp_dir dir;
    std::string path = dir.file("a.chip");
    std::string text = sim::format_chip(sample());
    text.resize(text.size() / 2);
    write_file(path, text);
    sim::chip c;
    std::string error;
    sim::chip_file f;
    // A model is passed here too, yet it must not lead to a damaged file being replaced by a fresh
    // chip.
    EXPECT_EQ(f.open(path, c, &sim::default_model(), error), sim::chip_file::result::failed);
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    EXPECT_EQ(read_file(path), text);
}

TEST(sim_port, loads_runs_and_saves_once) {
    temp_dir dir;
    std::string path = dir.file("p.chip");
    auto port = open_sim_port(path.c_str()).backend;
    ASSERT_NE(port, nullptr);
    int error = 0;
    uint8_t status = 0;
    ASSERT_TRUE(port->write(data_reg, 0x80, error));
    ASSERT_TRUE(port->read(status_reg, status, error));
    // status began as 0, so the bit can only come from the read that followed the write of 0x80.
    EXPECT_EQ(status & sim::loop_in_bit, sim::loop_in_bit);
    port->close();
    sim::chip c;
    std::string why;
    ASSERT_TRUE(sim::parse_chip(read_file(path), c, why)) << why;
    EXPECT_EQ(c.type, &sim::default_model());
    // Overwriting the saved file makes a second save visible: if the next close wrote again, this
    // text would be gone.
    write_file(path, "changed by hand");
    port->close(); // no-op
    EXPECT_EQ(read_file(path), "changed by hand");
}

TEST(sim_port, unusable_file_gives_no_backend_and_a_reason) {
    temp_dir dir;
    std::string path = dir.file("p.chip");
    sim::chip c;
    std::string error;
    sim::chip_file holder;
    ASSERT_EQ(holder.open(path, c, &sim::default_model(), error), sim::chip_file::result::ok);
    std::string before = read_file(path);
    backend_result r = open_sim_port(path.c_str());
    EXPECT_EQ(r.backend, nullptr);
    // The whole message is compared, including the path and the closing newline.
    EXPECT_EQ(r.reason, "sim: chip file " + path + " is in use by another run\n");
    EXPECT_EQ(read_file(path), before);
    // The lock has to go first, or the next refusal would again be about use and not about the
    // content.
    holder.release();
    write_file(path, "junk");
    r = open_sim_port(path.c_str());
    EXPECT_EQ(r.backend, nullptr);
    EXPECT_NE(r.reason.find("sim: chip file " + path + " is truncated"), std::string::npos);
    EXPECT_EQ(read_file(path), "junk");
}

} // namespace

// tolmeko-sim run as built: new, show, set, export, import and its refusals.
#include "sim/chip_file.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

namespace {

// Show prints a canonical form, not an echo: atmega8 comes back as ATMEGA8, 0x3f as 0x3F, and the
// list 0x10,2 sorted and in hex as 0x2,0x10. The lines keep show's own order whatever the order
// given to set.
TEST(sim_tool, new_then_show_lists_chip_fuses_and_set_faults) {
    temp_dir dir;
    std::string f = dir.file("c.chip");
    ASSERT_EQ(run_sim({"new", f, "atmega8"}).status, 0);
    // fuse-high and fuse-ext are left out here, so the 0xD9 and 0xFF expected below are the values
    // new gave the chip.
    auto r = run_sim({"set", f, "cable=absent", "sync-offset=3", "bad-flash=0x10,2", "slow=2",
                      "access-ns=500", "clock-read-ns=0", "clock=128000", "startup-us=25000",
                      "fuse-low=0x3f", "lock=0xFC", "reset-glitch-at=77"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = run_sim({"show", f});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "chip=ATMEGA8\nsignature=1E 93 07\nfuse-low=0x3F\nfuse-high=0xD9\n"
                     "fuse-ext=0xFF\nlock=0xFC\ncable=absent\nsync-offset=3\n"
                     "bad-flash=0x2,0x10\nslow=2\naccess-ns=500\nclock-read-ns=0\nclock="
                     "128000\nstartup-us=25000\n"
                     "reset-glitch-at=77\n");
    // New over an existing file starts from scratch: none of the cable, clock or other lines set
    // above may survive in the next show.
    ASSERT_EQ(run_sim({"new", f, "unknown"}).status, 0);
    EXPECT_EQ(run_sim({"show", f}).out, "chip=UNKNOWN\nsignature=1E 55 AA\nfuse-low=0xE1\n"
                                        "fuse-high=0x99\nfuse-ext=0xFF\nlock=0xFF\n");
}

TEST(sim_tool, import_and_export_whole_memories) {
    temp_dir dir;
    std::string f = dir.file("c.chip");
    ASSERT_EQ(run_sim({"new", f, "ATTINY13"}).status, 0);
    std::string image(1024, '\0');
    // The pattern wraps at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, each run of 256 bytes
    // holds every byte value once, zero and line-end bytes included, which a text-mode copy would
    // not bring through intact.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    write_file(dir.file("in.bin"), image);
    EXPECT_EQ(run_sim({"import", f, "flash", dir.file("in.bin")}).status, 0);
    EXPECT_EQ(run_sim({"export", f, "flash", dir.file("out.bin")}).status, 0);
    EXPECT_EQ(read_file(dir.file("out.bin")), image);
    EXPECT_EQ(run_sim({"export", f, "eeprom", dir.file("e.bin")}).status, 0);
    // The flash import must leave the EEPROM as new made it, 64 erased bytes.
    EXPECT_EQ(read_file(dir.file("e.bin")), std::string(64, '\xFF'));
    // The wrong size is refused and nothing changes.
    std::string before = read_file(f);
    // One byte either side of the EEPROM's 64, so that both a short and a long image are tried.
    for (size_t size : {63, 65}) {
        write_file(dir.file("bad.bin"), std::string(size, 'x'));
        auto r = run_sim({"import", f, "eeprom", dir.file("bad.bin")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("bad.bin"), std::string::npos) << r.out;
    }
    EXPECT_EQ(read_file(f), before);
}

// One command line that must fail: its exit status and a piece of text its output must contain.
struct refusal {
    std::vector<std::string> args;
    int status;
    const char *says;
};

TEST(sim_tool, refusals_change_nothing) {
    temp_dir dir;
    std::string f = dir.file("c.chip");
    ASSERT_EQ(run_sim({"new", f, "ATMEGA16"}).status, 0);
    std::string before = read_file(f);
    // The slow=3 before wobble=1 is valid by itself; the file comparison after the loop shows that
    // set applies all its pairs or none. Numeric cases sit just past a limit, such as
    // bad-eeprom=512 on a chip whose last EEPROM address is 511.
    const refusal cases[] = {
        {{}, 2, "usage: tolmeko-sim"},
        {{"show"}, 2, "usage: tolmeko-sim"},
        {{"frobnicate", f}, 2, "usage: tolmeko-sim"},
        {{"new", f, "ATMEGA4809"}, 2, "unknown chip ATMEGA4809"},
        {{"export", f, "sram", dir.file("o")}, 2, "usage: tolmeko-sim"},
        {{"set", f, "cable"}, 2, "usage: tolmeko-sim"},
        {{"set", f, "slow=3", "wobble=1"}, 1, "unknown name wobble"},
        {{"set", f, "cable=loose"}, 1, "bad value for cable: loose"},
        {{"set", f, "sync-offset=32"}, 1, "bad value for sync-offset"},
        {{"set", f, "clock=fast"}, 1, "bad value for clock: fast"},
        {{"set", f, "clock-read-ns=1000001"}, 1, "bad value for clock-read-ns"},
        {{"set", f, "startup-us=-1"}, 1, "bad value for startup-us"},
        {{"set", f, "bad-eeprom=512"}, 1, "bad value for bad-eeprom"},
        {{"show", dir.file("none.chip")}, 1, "none.chip cannot be opened"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        auto r = run_sim(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    EXPECT_EQ(read_file(f), before);
    // Held by another run: refused at once.
    sim::chip c;
    std::string error;
    sim::chip_file holder;
    // This process keeps the file open while the tool runs as another process, so the conflict is
    // a real one between two runs.
    ASSERT_EQ(holder.open(f, c, nullptr, error), sim::chip_file::result::ok);
    for (auto args : {std::vector<std::string>{"set", f, "slow=2"}, {"new", f, "ATMEGA8"}}) {
        auto r = run_sim(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("is in use by another run"), std::string::npos) << r.out;
    }
    // Must come before the steps below, since new would be refused while the file is held.
    holder.release();
    EXPECT_EQ(read_file(f), before);
    // A damaged file is refused by show but can be replaced by new.
    write_file(f, before.substr(0, 200));
    // Cut to 200 characters, the file no longer parses. The last check also needs new to be
    // deterministic: the same chip type gives the same bytes as at the start.
    EXPECT_EQ(run_sim({"show", f}).status, 1);
    EXPECT_EQ(run_sim({"new", f, "ATMEGA16"}).status, 0);
    EXPECT_EQ(read_file(f), before);
}

} // namespace

// --help lists the commands, the chips and every name set takes, status 0.
TEST(sim_tool, help_lists_commands_chips_and_every_set_name) {
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        auto r = run_sim({option});
        EXPECT_EQ(r.status, 0);
        // The leading line break and indent tie each match to the start of a listing line, so a
        // mention in running text does not count.
        for (const char *command : {"\n  new FILE CHIP ", "\n  show FILE ", "\n  export FILE ",
                                    "\n  import FILE ", "\n  set FILE NAME=VALUE... "})
            EXPECT_NE(r.out.find(command), std::string::npos) << command << "\n" << r.out;
        for (std::string_view chip : sim::model_names())
            EXPECT_NE(r.out.find(std::string(chip)), std::string::npos) << chip;
        // The names come from the simulator's own table, so a new setting without a help line
        // fails here. The surrounding break and spaces matter: lock would otherwise be found
        // inside clock, and clock inside clock-read-ns.
        for (const sim::setting &row : sim::settings())
            EXPECT_NE(r.out.find(std::string("\n  ") + row.name + " "), std::string::npos)
                << row.name;
    }
}

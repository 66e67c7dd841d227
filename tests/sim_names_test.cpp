// tolmeko-sim new: an unknown chip name lists the names it takes, and every
// name it lists makes a chip of that model.
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/chip_file.h"
#include "sim/model.h"
#include "support/tool_run.h"

TEST(sim_names, an_unknown_name_lists_every_model) {
    temp_dir dir;
    std::string f = dir.file("c.chip");
    std::string names;
    for (std::string_view n : sim::model_names())
        names += (names.empty() ? "" : ", ") + std::string(n);
    tool_result r = run_sim({"new", f, "ATMEGA4809"});
    EXPECT_EQ(r.out, "tolmeko-sim: unknown chip ATMEGA4809\nchips: " + names + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(std::filesystem::exists(f));
}

// Every name through the chip file's text, in the test's process; the tool
// itself for the first, a member of a shared row and the unknown one, so that
// a table of many models spawns few processes.
TEST(sim_names, each_listed_name_makes_its_model) {
    temp_dir dir;
    const std::vector<std::string_view> names = sim::model_names();
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(names.back(), "UNKNOWN");
    for (std::string_view n : names) {
        const std::string name(n);
        SCOPED_TRACE(name);
        const sim::model *m = sim::find_model(name);
        ASSERT_NE(m, nullptr);
        sim::chip back;
        std::string error;
        ASSERT_TRUE(sim::parse_chip(sim::format_chip(sim::fresh_chip(*m)), back, error)) << error;
        EXPECT_EQ(back.type, m);
    }
    for (const std::string &name :
         {std::string(names.front()), std::string("ATMEGA169PA"), std::string(names.back())}) {
        SCOPED_TRACE(name);
        std::string f = dir.file(name + ".chip");
        EXPECT_EQ(run_sim({"new", f, name}).status, 0);
        EXPECT_EQ(sim_show(f, "chip"), name);
    }
}

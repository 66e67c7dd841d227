// The cable table checks itself and is held against the simulator's cables,
// written apart; then every cable finds (or cannot test) a simulated board
// wired as it is, programs and reads back an avr-gcc image on an ATMega16,
// and leaves the lines so the target runs (or stays in reset when asked).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "cli/run.h"
#include "core/status.h"
#include "port/cable.h"
#include "sim/board.h"
#include "sim/cable_models.h"
#include "sim/model.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

namespace {
// An empty path makes the programming test skip itself; the other tests in this file run without
// the images.
const std::string images = TOLMEKO_FLASH_IMAGES; // empty when avr-gcc was not found
// Gates just the comparison of the read-back dump with the _full.a90 file. The simulated flash is
// compared with the .bin image either way.
constexpr bool srec_images = TOLMEKO_SREC_IMAGES;

// On a PC parallel port the status inputs are pins 10 to 13 and 15; pin 14 lies among them but is
// a control output.
bool status_pin(uint8_t pin) {
    return pin >= 10 && pin <= 15 && pin != 14;
}
bool output_pin(uint8_t pin) {
    return (pin >= 1 && pin <= 9) || pin == 14 || pin == 16 || pin == 17;
}

// Pin 0 marks an unused slot and is dropped, so {14, 0} gives {14}. Table order is kept, and the
// vector comparisons further down depend on it.
template <size_t n> std::vector<uint8_t> pins_of(const cable_pin (&pins)[n]) {
    std::vector<uint8_t> out;
    for (const cable_pin &p : pins)
        if (p.pin) out.push_back(p.pin);
    return out;
}
// The simulator lists bare pin numbers without polarity. Returning the same vector type as the
// overload above lets the two tables be compared directly.
template <size_t n> std::vector<uint8_t> pins_of(const uint8_t (&pins)[n]) {
    std::vector<uint8_t> out;
    for (uint8_t p : pins)
        if (p) out.push_back(p);
    return out;
}
} // namespace

TEST(cables, rows_are_sound) {
    std::set<std::string> names;
    for (const cable_row &row : cable_rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "name twice";
        // Compares addresses, not contents: find_cable must return the element of cable_rows()
        // itself, so the loop has to iterate by reference.
        EXPECT_EQ(find_cable(row.name), &row);
        EXPECT_STRNE(row.title, "");
        EXPECT_STRNE(row.about, "");
        // Each pin serves one line; a loopback's drive may serve several loops.
        std::set<uint8_t> used, loop_outs;
        // Claims a pin for one purpose. The insert reports false when the pin was claimed earlier
        // in the same row, and the text says which use collided.
        auto use = [&](uint8_t pin, const char *what) {
            EXPECT_TRUE(used.insert(pin).second) << "pin " << int(pin) << " twice (" << what << ")";
        };
        for (const cable_pin &p : {row.reset, row.sck, row.mosi}) {
            EXPECT_TRUE(output_pin(p.pin)) << int(p.pin);
            use(p.pin, "RESET, SCK or MOSI");
        }
        EXPECT_TRUE(status_pin(row.miso.pin)) << int(row.miso.pin);
        use(row.miso.pin, "MISO");
        for (const auto &group : {pins_of(row.buffers), pins_of(row.vcc), pins_of(row.leds)})
            for (uint8_t pin : group) {
                EXPECT_TRUE(output_pin(pin)) << int(pin);
                use(pin, "buffer, VCC or LED");
            }
        bool tested = false, other = false;
        for (const cable_loop &l : row.loops) {
            // An input pin of 0 marks an unused loop slot, which may not name a drive pin either.
            if (!l.in.pin) {
                EXPECT_EQ(l.out.pin, 0);
                continue;
            }
            EXPECT_TRUE(status_pin(l.in.pin)) << int(l.in.pin);
            use(l.in.pin, "loopback in");
            // A loop that follows needs a pin to drive it; one that answers with a fixed level
            // must have none.
            EXPECT_EQ(l.answer == loop_answer::follows, l.out.pin != 0);
            if (l.out.pin) {
                EXPECT_TRUE(output_pin(l.out.pin)) << int(l.out.pin);
                // Gathered in a set instead of claimed at once, because a second loop on the same
                // drive pin would otherwise count as a collision.
                loop_outs.insert(l.out.pin);
            }
            (l.test ? tested : other) = true;
        }
        // Each distinct drive pin is claimed once here, so a loop driven from a pin already
        // serving as SCK or a buffer is still reported.
        for (uint8_t pin : loop_outs) use(pin, "loopback out");
        // Lines that tell an unpowered target only help beside a test.
        if (other || row.any_loop) {
            EXPECT_TRUE(tested);
        }
    }
    EXPECT_EQ(&default_cable(), find_cable("byteblaster"));
    EXPECT_EQ(find_cable("STK200"), find_cable("stk200")); // any case
    EXPECT_EQ(find_cable("stk300"), nullptr);
    EXPECT_EQ(find_cable(""), nullptr);
}

// The programmer's rows and the simulator's, written apart, say the same.
TEST(cables, the_simulated_cables_are_the_same_wiring) {
    // Equal sizes matter because the loop below walks the programmer's rows alone; a model known
    // just to the simulator would otherwise go unnoticed.
    ASSERT_EQ(cable_rows().size(), sim::cable_models().size());
    EXPECT_EQ(sim::default_cable_model().name, default_cable().name);
    for (const cable_row &row : cable_rows()) {
        SCOPED_TRACE(row.name);
        const sim::cable_model *m = sim::find_cable_model(row.name);
        ASSERT_NE(m, nullptr);
        const std::pair<cable_pin, sim::cable_wire> lines[] = {
            {row.reset, m->reset}, {row.sck, m->sck}, {row.mosi, m->mosi}, {row.miso, m->miso}};
        for (const auto &[ours, theirs] : lines) {
            EXPECT_EQ(ours.pin, theirs.pin);
            EXPECT_EQ(ours.inverted, theirs.inverted) << int(ours.pin);
        }
        // Compared as ordered lists, so both tables must name the pins in the same order.
        EXPECT_EQ(pins_of(row.buffers), pins_of(m->buffers));
        EXPECT_EQ(pins_of(row.vcc), pins_of(m->vcc));
        // The programmer lights the programming LED; the cable may have more.
        for (uint8_t led : pins_of(row.leds)) {
            const std::vector<uint8_t> all = pins_of(m->leds);
            EXPECT_NE(std::find(all.begin(), all.end(), led), all.end()) << int(led);
        }
        size_t loops = 0;
        for (const cable_loop &l : row.loops) {
            if (!l.in.pin) continue;
            ++loops;
            // Loops are paired by their input pin, so the two tables may list them in different
            // orders.
            const auto found =
                std::find_if(std::begin(m->loops), std::end(m->loops),
                             [&](const sim::cable_loop &s) { return s.in == l.in.pin; });
            ASSERT_NE(found, std::end(m->loops)) << int(l.in.pin);
            EXPECT_EQ(found->out, l.out.pin);
            using enum sim::loop_type;
            // A tested loop may be buffered or a plain wire, since some cables test through wires
            // in the plug. An untested following loop must be a wire, because it has to answer
            // while the target has no power.
            switch (l.answer) {
            case loop_answer::follows:
                // The lines that tell a plugged-in cable answer without power.
                if (l.test)
                    EXPECT_TRUE(found->type == buffered || found->type == wire);
                else
                    EXPECT_EQ(found->type, wire);
                break;
            case loop_answer::low:
                EXPECT_EQ(found->type, ground);
                break;
            case loop_answer::high:
                EXPECT_EQ(found->type, high);
                break;
            }
        }
        // The loop above finds a partner for each of the programmer's loops; equal counts then
        // rule out extra ones on the simulator's side.
        EXPECT_EQ(loops, static_cast<size_t>(
                             std::count_if(std::begin(m->loops), std::end(m->loops),
                                           [](const sim::cable_loop &s) { return s.in != 0; })));
    }
}

// The simulated board as cables.md has it: a BSD cable's data lines 0-3
// power the target, which starts as after a RESET pulse when they come up
// with RESET and SCK low; a ByteBlaster's buffer off leaves the chip
// unconnected, RESET pulled up and MISO floating high.
TEST(cables, the_simulated_supply_and_buffer_connect_the_chip) {
    sim::chip c = sim::fresh_chip(*sim::find_model("ATMEGA16"));
    // The wiring has to be set before the chip is moved into the board.
    c.wiring = sim::find_cable_model("bsd");
    sim::board b(std::move(c));
    // The first three are bits of the data port, while ack is a bit of the status port that
    // happens to equal sck. RESET has no constant because it stays low throughout, its bit being 0
    // in these writes.
    constexpr uint8_t vcc = 0x0F, sck = 0x40, mosi = 0x80, ack = 0x40;
    b.write(sim::data_port, 0x00);
    EXPECT_EQ(b.read(sim::status_port) & ack, 0); // no power: the target drives MISO low
    b.write(sim::data_port, vcc);
    EXPECT_TRUE(b.lines_connected());
    EXPECT_TRUE(b.reset_held());
    // Waits 20 ms, the time an AVR needs after power-up before it accepts Programming Enable.
    b.wait_ns(20000000);
    // Exchanges one SPI byte, highest bit first: MOSI is set while SCK is low and MISO is sampled
    // while SCK is high. For an answer of 0x53 the value in grows 0, 1, 2, 5, 10, 20, 41, 83. Each
    // write repeats the vcc bits, since dropping them would cut the supply and end programming
    // mode.
    auto byte = [&](uint8_t out) {
        uint8_t in = 0;
        for (int i = 7; i >= 0; --i) {
            const uint8_t bit = (out >> i) & 1 ? mosi : 0;
            b.write(sim::data_port, vcc | bit);
            b.write(sim::data_port, vcc | bit | sck);
            in = static_cast<uint8_t>(in << 1 | ((b.read(sim::status_port) & ack) ? 1 : 0));
            b.write(sim::data_port, vcc | bit);
        }
        return in;
    };
    // Programming Enable is AC 53 00 00. The chip echoes the second byte while the third is being
    // sent, so 0x53 at that point proves the two sides are in step.
    byte(0xAC);
    byte(0x53);
    EXPECT_EQ(byte(0x00), 0x53);
    byte(0x00);
    EXPECT_TRUE(b.programming());
    b.write(sim::data_port, 0x00); // the supply off: programming mode ends
    EXPECT_FALSE(b.programming());
    EXPECT_FALSE(b.lines_connected());

    // This board keeps the wiring fresh_chip gives it, so it also shows which cable is the
    // simulator's default.
    sim::board bb(sim::fresh_chip(*sim::find_model("ATMEGA16")));
    bb.write(sim::data_port, 0x00); // RESET low, but the buffer is off
    EXPECT_FALSE(bb.lines_connected());
    EXPECT_FALSE(bb.reset_held());
    // The port inverts BUSY in the status register, so a pin that floats high reads as 0.
    EXPECT_EQ(bb.read(sim::status_port) & sim::miso_status_bit, 0); // BUSY's pin high
    bb.write(sim::control_port, sim::buffer_on_control);
    EXPECT_TRUE(bb.lines_connected());
    EXPECT_TRUE(bb.reset_held());
}

namespace {
// What each cable's own test makes of a board that is there, absent or
// unpowered; status 2 where the run goes on to programming mode, which fails.
struct cable_case {
    const char *name;
    // Null for a cable without a loopback; the expected first line is then built by untested()
    // from the row's title.
    const char *present; // the cable test's line
    int absent_status, unpowered_status;
    // Compared when the status is exit_failure. An empty string there asserts that no hint follows
    // the message, as for xil; where the run goes on to programming mode the hint is not looked
    // at.
    const char *absent_hint, *unpowered_hint;
};

const char no_cable[] = "Hint: no cable on this port: check the plug and TOLMEKO_PORT\n";
const char no_power[] = "Hint: cable plugged in, target unpowered: switch on the target's supply\n";

std::string untested(const char *title) {
    return std::string(title) + " cannot be tested: the cable has no loopback\n";
}

// The order must be that of cable_rows(), and a new row there needs a case here;
// every_row_has_its_case checks both.
const cable_case cable_cases[] = {
    {"byteblaster", "ByteBlaster found!\n", 1, 1, no_cable, no_power},
    // The STK200's loops are wires in the plug: without target power it is
    // found, and programming mode tells.
    {"stk200", "STK200 found!\n", 1, 2, "", ""},
    {"pony-stk200", "Pony STK200 found!\n", 1, 2, "", ""},
    {"frank-stk200", nullptr, 2, 2, "", ""},
    {"dapa", nullptr, 2, 2, "", ""},
    {"dt006", nullptr, 2, 2, "", ""},
    {"bascom", nullptr, 2, 2, "", ""},
    {"bsd", nullptr, 2, 2, "", ""},
    {"sp12", nullptr, 2, 2, "", ""},
    {"alf", nullptr, 2, 2, "", ""},
    {"picoweb", nullptr, 2, 2, "", ""},
    {"abcmini", nullptr, 2, 2, "", ""},
    {"futurlec", nullptr, 2, 2, "", ""},
    {"xil", "Xilinx Parallel Cable III found!\n", 1, 1, "", ""},
    {"atisp", nullptr, 2, 2, "", ""},
    {"ere-isp-avr", nullptr, 2, 2, "", ""},
    {"89isp", nullptr, 2, 2, "", ""},
};

struct run_result {
    int status;
    std::string out;
};

// Runs the command line in this process and captures its output. The argv pointers borrow from
// args, which outlives the call. The lines stay as the run left them, so a test can look at them
// before it calls release_port.
run_result run_on(sim_run &s, const std::vector<std::string> &args) {
    std::vector<const char *> argv = {"tolmeko"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    const int status = run_on_port(s.run, static_cast<int>(argv.size()), argv.data());
    return {status, testing::internal::GetCapturedStdout()};
}

// Buffers off, supply lines (low on a fresh board) and LEDs back as the board
// started, RESET released; held, RESET low with buffers and supply on.
void expect_lines_let_go(const char *name, const sim::board &b, bool held) {
    const sim::cable_model &m = *sim::find_cable_model(name);
    // A second board, never run, supplies the starting levels that the LED pins are compared with.
    const sim_run fresh("ATMEGA16", {std::string("cable-type=") + name}, *find_cable(name));
    // Buffers are enabled by a low pin and supply lines feed the target when high, so the two
    // expectations are opposite for the same value of held.
    for (uint8_t pin : pins_of(m.buffers)) EXPECT_EQ(b.pin_high(pin), !held) << int(pin);
    for (uint8_t pin : pins_of(m.vcc)) EXPECT_EQ(b.pin_high(pin), held) << int(pin);
    for (uint8_t pin : pins_of(m.leds))
        EXPECT_EQ(b.pin_high(pin), fresh.board->pin_high(pin)) << int(pin);
    EXPECT_EQ(b.reset_held(), held);
    // A cable with neither buffers nor supply lines has nothing to disconnect the chip with, so
    // the check is limited to those that have one.
    if (!held && (pins_of(m.buffers).size() || pins_of(m.vcc).size())) {
        EXPECT_FALSE(b.lines_connected());
    }
}

class cable_table : public testing::TestWithParam<cable_case> {
  protected:
    const cable_row &row() const { return *find_cable(GetParam().name); }
    // Adds the cable type to the board's settings so that the simulated wiring matches the row the
    // program is given.
    std::vector<std::string> wired(std::vector<std::string> settings = {}) const {
        settings.push_back(std::string("cable-type=") + GetParam().name);
        return settings;
    }
    // Whichever line the cable test prints first when the cable is in place and the target
    // powered.
    std::string first_line() const {
        return GetParam().present ? GetParam().present : untested(row().title);
    }
    void expect_let_go(const sim::board &b, bool held) const {
        expect_lines_let_go(GetParam().name, b, held);
    }
};
} // namespace

TEST_P(cable_table, finds_the_cable_and_prints_its_pins) {
    const cable_case &c = GetParam();
    sim_run s("ATMEGA16", wired(), row());
    const run_result r = run_on(s, {});
    // The usage text is cut just before its "1 TCK" line, and the + 1 keeps the newline ahead of
    // it. The row's own pin table takes the place of the rest.
    EXPECT_EQ(r.out, first_line() +
                         "Trying enable chip programming interface\n"
                         "Programming interface enable\n"
                         "Trying detect chip type\n"
                         "Chip ID: 0x1E 0x94 0x03\n"
                         "Detected chip: ATMega16\n"
                         "Argument absent\n" +
                         usage_text.substr(0, usage_text.find("\n1 TCK") + 1) + pin_table(row()));
    EXPECT_EQ(r.status, exit_no_arguments);
    // The checks below need to run just for cables without a test; the exact comparison above has
    // already covered the output for both kinds.
    if (c.present) return;
    // The DB-25 table names each line's pin.
    const std::string table = pin_table(row());
    EXPECT_NE(table.find("RESET  " + pin_text(row().reset.pin)), std::string::npos) << table;
    EXPECT_NE(table.find("MISO   " + pin_text(row().miso.pin)), std::string::npos) << table;
}

TEST_P(cable_table, tells_a_missing_or_unpowered_cable_where_it_can) {
    const cable_case &c = GetParam();
    const struct {
        const char *state;
        int status;
        const char *hint;
    } states[] = {{"cable=absent", c.absent_status, c.absent_hint},
                  {"cable=unpowered", c.unpowered_status, c.unpowered_hint}};
    for (const auto &st : states) {
        SCOPED_TRACE(st.state);
        sim_run s("ATMEGA16", wired({st.state}), row());
        const run_result r = run_on(s, {"E"});
        EXPECT_EQ(r.status, st.status);
        if (st.status == exit_failure)
            EXPECT_EQ(r.out, std::string(row().title) + " NOT found or POWER OFF (" +
                                 loop_text(row()) + " absent)\n" + st.hint);
        else
            EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), first_line());
        // The lines must be released even when the run stopped at the cable test, and RESET must
        // not stay low afterwards.
        release_port(s.run.lpt);
        EXPECT_FALSE(s.board->reset_held());
    }
}

TEST_P(cable_table, programs_and_reads_back_an_atmega16_then_lets_the_target_run) {
    if (images.empty()) GTEST_SKIP() << "needs avr-gcc";
    temp_dir dir;
    const std::string base = images + "/flash_atmega16", dump = dir.file("dump.a90");
    sim_run s("ATMEGA16", wired(), row());
    // One run erases, writes the image and reads it back into dump, so the later checks see both
    // the chip's contents and the program's own reading.
    const run_result r = run_on(s, {"E", "W", base + ".hex", "R", dump});
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), first_line());
    std::string flash = read_file(base + ".bin");
    // The image is shorter than the ATMega16's 16384 bytes of flash, and erased flash reads 0xFF,
    // so the remainder is padded with that value.
    flash.resize(16384, '\xFF');
    EXPECT_EQ(std::string(s.chip().flash.begin(), s.chip().flash.end()), flash);
    if (srec_images) {
        std::string theirs;
        // Brings the reference into the form the program writes: lowercase digits and CR LF line
        // ends, so "S1AB\n" becomes "s1ab\r\n".
        for (char ch : read_file(base + "_full.a90"))
            theirs +=
                ch == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(tolower(ch)));
        EXPECT_EQ(read_file(dump), theirs);
    }
    release_port(s.run.lpt);
    expect_let_go(*s.board, false);
}

TEST_P(cable_table, holds_the_target_in_reset_when_asked) {
    sim_run s("ATMEGA16", wired(), row());
    // A run without arguments still enters programming mode, which leaves the buffers, supply and
    // LEDs on for the checks that follow.
    EXPECT_EQ(run_on(s, {}).status, exit_no_arguments);
    EXPECT_TRUE(s.board->lines_connected());
    for (uint8_t led : pins_of(row().leds)) EXPECT_TRUE(s.board->pin_high(led)) << int(led);
    // The second argument asks for RESET to stay low. Buffers and supply must then stay on as
    // well, or the target would no longer be held.
    release_port(s.run.lpt, true);
    expect_let_go(*s.board, true);
}

INSTANTIATE_TEST_SUITE_P(cables, cable_table, testing::ValuesIn(cable_cases),
                         [](const testing::TestParamInfo<cable_case> &info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so "pony-stk200" becomes "c_pony_stk200".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return "c_" + name;
                         });

#ifndef _WIN32
// A stop signal part way ends the run, and the lines are let go all the same.
TEST(cables, a_stop_signal_part_way_lets_the_target_go) {
    for (const char *name : {"pony-stk200", "alf", "dapa"}) {
        SCOPED_TRACE(name);
        sim_run s("ATMEGA16", {std::string("cable-type=") + name}, *find_cable(name));
        run_result r;
        {
            // The block encloses the raise, the release of the port and the clearing of the
            // signal, so the next cable starts with no stop pending.
            stop_signals stops;
            s.sim.on_access = [](uint64_t n) {
                // Tests for equality so that the signal is raised once, at access 20000, and not
                // again while the lines are being released.
                if (n == 20000) std::raise(SIGINT);
            };
            // The argument is repeated 2000 times to keep the run going past access 20000. A run
            // that finished earlier would fail the status check below.
            r = run_on(s, std::vector<std::string>(2000, "l"));
            release_port(s.run.lpt);
            clear_stop_signal();
        }
        EXPECT_EQ(r.status, exit_failure);
        // SIGINT is signal 2. A failure prints just the first 200 characters, as the output of so
        // many arguments is long.
        EXPECT_TRUE(r.out.ends_with("\nInterrupted by signal 2\n")) << r.out.substr(0, 200);
        expect_lines_let_go(name, *s.board, false);
    }
}
#endif

TEST(cables, every_row_has_its_case) {
    // Must be an ASSERT: the loop below indexes both tables with the same i, so unequal sizes have
    // to end the test first.
    ASSERT_EQ(std::size(cable_cases), cable_rows().size());
    for (size_t i = 0; i < std::size(cable_cases); ++i)
        EXPECT_STREQ(cable_cases[i].name, cable_rows()[i].name);
}

// Whole runs of the built programs: the cable chosen by name in any case, on
// a chip file wired as that cable, and a name no row has.
TEST(cables_run, the_chosen_cable_programs_a_board_wired_as_it_is) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16", {"cable-type=stk200"});
    EXPECT_EQ(sim_show(chip, "cable-type"), "stk200");
    {
        // The setting lasts for this block, so the run after it falls back to the default cable
        // while the chip file is still wired as an STK200.
        env_setting cable("TOLMEKO_CABLE", "STK200");
        const tool_result r = run_tolmeko(chip, {"E"});
        const std::string startup = startup_atmega16();
        // The expected startup text is the default cable's; its first line is cut off and the
        // STK200's put in its place.
        EXPECT_EQ(r.out, banner + "STK200 found!\n" + startup.substr(startup.find('\n') + 1) +
                             "Erase\nVrok\n");
        EXPECT_EQ(r.status, exit_done);
    }
    // The ByteBlaster's loopbacks are not on an STK200.
    const tool_result r = run_tolmeko(chip, {"E"});
    EXPECT_EQ(r.out, banner + cable_missing + no_cable);
    EXPECT_EQ(r.status, exit_failure);
    // The simulator rejects the same unknown name and says that it left the chip file as it was.
    EXPECT_EQ(run_sim({"set", chip, "cable-type=stk300"}).out,
              "tolmeko-sim: bad value for cable-type: stk300 (nothing changed)\n");
}

TEST(cables_run, an_unknown_cable_is_refused_before_the_port_is_opened) {
    temp_dir dir;
    env_setting cable("TOLMEKO_CABLE", "stk300");
    const std::string refusal = "Invalid cable: stk300\nValid cables:\n" + cable_names();
    // Even --help is refused, so the cable name is judged before the arguments. The port path
    // names a file this test never creates, and the exact output shows no message about it.
    for (const char *arg : {"E", "--help"}) {
        SCOPED_TRACE(arg);
        const tool_result r = run_tool(TOLMEKO_BIN, {arg}, dir.file("parport9"));
        EXPECT_EQ(r.out, banner + refusal);
        EXPECT_EQ(r.status, exit_failure);
    }
}

// The README's wiring tables and the manual's list of cables are the rows'.
namespace {
std::string cell(const cable_pin &p) {
    return pin_text(p.pin) + (p.inverted ? ", inverted by the cable" : "");
}

// Joins the used pins with commas; a row with none gets a dash, so the table cell is never empty.
template <size_t n> std::string cells(const cable_pin (&pins)[n]) {
    std::string text;
    for (const cable_pin &p : pins)
        if (p.pin) text += (text.empty() ? "" : ", ") + cell(p);
    return text.empty() ? "–" : text;
}

std::string loop_cell(const cable_loop &l) {
    if (l.answer == loop_answer::follows) return cell(l.out) + " → " + cell(l.in);
    return cell(l.in) + (l.answer == loop_answer::low ? " low" : " high");
}

// Splits the loops into those the cable test reads and those that reveal a target without power,
// and joins each group into a phrase. Tested loops are joined with "or" when any_loop is set,
// since one answer is then enough, and otherwise with "and".
std::string test_cell(const cable_row &row) {
    std::string test, other;
    for (const cable_loop &l : row.loops) {
        if (!l.in.pin) continue;
        std::string &to = l.test ? test : other;
        to += (to.empty() ? "" : l.test && row.any_loop ? " or " : " and ") + loop_cell(l);
    }
    if (test.empty()) return "none: programming mode tells";
    return other.empty() ? test : test + "; a target without power: " + other;
}

// Builds the README section exactly, down to the blank line after each table, because the result
// is compared character for character.
std::string readme_cables() {
    std::string md;
    for (const cable_row &row : cable_rows()) {
        md += std::string("### `") + row.name + "`: " + row.about + "\n\n";
        md +=
            "| RESET | SCK | MOSI | MISO | buffer (low) | VCC (high) | LED (lit) | cable test |\n";
        md += "|---|---|---|---|---|---|---|---|\n";
        md += "| " + cell(row.reset) + " | " + cell(row.sck) + " | " + cell(row.mosi) + " | " +
              cell(row.miso) + " | " + cells(row.buffers) + " | " + cells(row.vcc) + " | " +
              cells(row.leds) + " | " + test_cell(row) + " |\n\n";
    }
    return md;
}

std::string manual_cables() {
    std::string roff;
    for (const cable_row &row : cable_rows()) {
        // The manual marks an inverted line with a tilde before the number, where the README
        // spells it out: pin 7 inverted becomes ~7.
        auto pin = [](const cable_pin &p) {
            std::string text = std::to_string(p.pin);
            if (p.inverted) text.insert(text.begin(), '~');
            return text;
        };
        roff += std::string(".TP\n.B ") + row.name + "\n" + row.about + ": RESET " +
                pin(row.reset) + ", SCK " + pin(row.sck) + ", MOSI " + pin(row.mosi) + ", MISO " +
                pin(row.miso) + ".\n";
    }
    return roff;
}

// The text between the line holding `first` and the one holding `last`.
std::string between(const std::string &text, const std::string &first, const std::string &last) {
    const size_t from = text.find(first), to = text.find(last);
    // The text returned here equals neither generated list, so a missing or misplaced marker fails
    // the comparison instead of passing as an empty section.
    if (from == std::string::npos || to == std::string::npos || to < from) return "(no markers)";
    const size_t start = text.find('\n', from) + 1;
    // Ends just after the newline that precedes the last marker's line, so neither marker line is
    // included: "first\nX\nlast" gives "X\n".
    return text.substr(start, text.rfind('\n', to) + 1 - start);
}
} // namespace

TEST(cables, the_readme_and_the_manual_list_every_row) {
    const std::string source = TOLMEKO_SOURCE_DIR;
    // The extra newline is the blank line that follows the README's opening marker. Changing a
    // cable row means updating both documents to match.
    EXPECT_EQ(between(read_file(source + "/README.md"), "<!-- cables:", "<!-- end of cables"),
              std::string(1, '\n') + readme_cables());
    EXPECT_EQ(between(read_file(source + "/doc/tolmeko.1"), ".\\\" cables:", ".\\\" end of cables"),
              manual_cables());
}

// Every part of the tests' table end to end, whole runs in the test's process
// on its simulated model: detection and the type option for every name, and
// per row read-out geometry, the first and last flash page, the extended
// fuse, the lock-out guard and EEPROM page writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/parts.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

namespace {

const std::string vrok = "Vrok\n";

std::string fmt(const char *format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char text[128];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string start(const test_part &p) {
    return startup(fmt("0x%02X 0x%02X 0x%02X", p.signature[0], p.signature[1], p.signature[2]),
                   p.detected);
}

// One part of each row: what holds for one holds for the others it lists.
std::vector<const test_part *> one_per_row() {
    std::vector<const test_part *> parts;
    for (const test_part &p : test_parts)
        if (parts.empty() || std::string_view(parts.back()->detected) != p.detected)
            parts.push_back(&p);
    return parts;
}

std::string bytes_of(const std::vector<uint8_t> &memory) {
    return std::string(memory.begin(), memory.end());
}

void load(std::vector<uint8_t> &memory, const std::string &bytes) {
    memory.assign(bytes.begin(), bytes.end());
}

// Bytes that differ from page to page and from either half of a big flash.
std::string pattern(uint32_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The ATMEL lines a read-out writes for a whole flash.
std::string a90_lines(const std::string &flash) {
    std::string out;
    for (size_t w = 0; w < flash.size() / 2; ++w)
        out += fmt("%06x:%02x%02x\r\n", static_cast<unsigned>(w),
                   static_cast<uint8_t>(flash[2 * w + 1]), static_cast<uint8_t>(flash[2 * w]));
    return out;
}

// One Intel HEX data record.
std::string record(unsigned addr, const std::string &data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (addr >> 8) + (addr & 0xFF);
    std::string line = fmt(":%02X%04X00", static_cast<unsigned>(data.size()), addr);
    for (char c : data) {
        line += fmt("%02X", static_cast<uint8_t>(c));
        sum += static_cast<uint8_t>(c);
    }
    return line + fmt("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

// The instructions of a simulator trace whose first byte is one of `ops`, as
// "4C 1F C0 00".
std::vector<std::string> sent(const std::string &trace, const std::string &ops) {
    std::vector<std::string> out;
    std::istringstream in(read_file(trace));
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 11 && ops.find(line.substr(0, 2)) != std::string::npos)
            out.push_back(line.substr(0, 11));
    return out;
}

// A fuse byte as "f" prints it.
std::string fuse_printed(uint8_t value) {
    return fmt("%x", value);
}

uint8_t &fuse_of(sim::chip &c, const std::string &fuse) {
    return fuse == "fuse-low" ? c.fuse_low : fuse == "fuse-high" ? c.fuse_high : c.fuse_ext;
}

} // namespace

// Every name, on its own model: found by its signature as its row, and, on a
// chip the catalogue does not know, taken by T in any case.
TEST(parts_run, every_name_is_detected_and_taken_by_the_type_option) {
    for (const test_part &p : test_parts) {
        SCOPED_TRACE(p.name);
        sim_run on_its_chip(p.name);
        sim_result r = on_its_chip.commands({"l"});
        // A part without a lock read refuses it before anything is sent.
        const std::string lock = p.lock_read ? "Lock read\nLock=" : "write_pm: Usupported type\n";
        EXPECT_EQ(r.out.substr(0, start(p).size() + lock.size()), start(p) + lock);

        std::string name = p.name;
        for (size_t i = 0; i < name.size(); i += 2)
            name[i] = static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
        sim_run unknown("unknown");
        r = unknown.commands({"T", name});
        EXPECT_EQ(r.out, startup("0x1E 0x55 0xAA", "") + "Forced " + p.detected + " chip\n" + vrok);
        EXPECT_EQ(r.status, 5);
    }
}

// R writes one line per flash word, r one byte per EEPROM byte, each memory
// whole and in place.
TEST(parts_run, read_outs_hold_the_whole_flash_and_eeprom) {
    unsigned seed = 1;
    for (const test_part *p : one_per_row()) {
        SCOPED_TRACE(p->name);
        temp_dir dir;
        sim_run sim(p->name);
        const std::string flash = pattern(p->flash, seed++), eeprom = pattern(p->eeprom, seed++);
        load(sim.chip().flash, flash);
        load(sim.chip().eeprom, eeprom);
        const std::string code = dir.file("code.a90"), data = dir.file("data.bin");
        sim_result r = sim.commands({"R", code, "r", data});
        EXPECT_EQ(r.status, 5);
        const std::string head = start(*p) + "Code read\nDownloading program memory into file " +
                                 code + " ...\n" + std::string(p->flash / 128, '.') + "Data read\n";
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        const std::string dump = read_file(code);
        EXPECT_EQ(static_cast<uint32_t>(std::count(dump.begin(), dump.end(), '\n')), p->flash / 2);
        EXPECT_TRUE(dump == a90_lines(flash)) << dump.substr(0, 40);
        EXPECT_TRUE(read_file(data) == eeprom);
    }
}

// A word in the first and in the last page: Write Program Memory Page carries
// each page's base word address, and a part above 64 K words gets Load
// Extended Address before each page whose upper byte differs from the last.
TEST(parts_run, first_and_last_page_land_where_they_belong) {
    for (const test_part *row : one_per_row()) {
        const test_part &p = *row;
        if (!p.flash_write || p.page_words == 0) continue;
        SCOPED_TRACE(p.name);
        temp_dir dir;
        sim_run sim(p.name);
        const std::string trace = dir.file("trace");
        ASSERT_TRUE(sim.sim.board.trace_to(trace));
        const unsigned last = p.flash / 2 - 1, last_base = p.flash / 2 - p.page_words;
        const std::string image = dir.file("ends.a90");
        write_file(image, "000001:1234\n" + fmt("%06x:abcd\n", last));
        sim_result r = sim.commands({"W", image});
        EXPECT_EQ(r.out, start(p) + "Code write\nFiletype ATMEL\nLoading file " + image +
                             " in program memory...\n.Programm complete.\n" + vrok);
        EXPECT_EQ(r.status, 5);

        std::vector<std::string> expected;
        const bool extended = p.flash > 131072;
        if (extended) expected.push_back("4D 00 00 00");
        expected.push_back("4C 00 00 00");
        if (extended) expected.push_back(fmt("4D 00 %02X 00", last_base >> 16));
        expected.push_back(fmt("4C %02X %02X 00", last_base >> 8 & 0xFF, last_base & 0xFF));
        EXPECT_EQ(sent(trace, "4C 4D"), expected);
        // The load instructions carry the word's place in its page only.
        const std::vector<std::string> loads = sent(trace, "40 48");
        for (const std::string &load :
             {std::string("40 00 01 34"), std::string("48 00 01 12"),
              fmt("40 00 %02X CD", p.page_words - 1), fmt("48 00 %02X AB", p.page_words - 1)})
            EXPECT_NE(std::find(loads.begin(), loads.end(), load), loads.end()) << load;

        std::string flash(p.flash, '\xFF');
        flash.replace(2, 2, "\x34\x12");
        flash.replace(p.flash - 2, 2, "\xCD\xAB");
        EXPECT_TRUE(bytes_of(sim.chip().flash) == flash);
    }
}

// The read-out lets the chip run; the programming mode entered for the next
// command starts with the chip's extended address cleared.
TEST(parts_run, extended_address_is_sent_again_after_programming_mode_is_entered_anew) {
    for (const char *model : {"ATMEGA2560", "ATMEGA2561"}) {
        SCOPED_TRACE(model);
        temp_dir dir;
        const std::string chip = new_chip(dir, model), trace = dir.file("trace");
        const std::string first = dir.file("first.a90"), second = dir.file("second.a90");
        write_file(first, "01ff80:1111\n");
        write_file(second, "01ff00:2222\n");
        tool_result r = run_tool(TOLMEKO_BIN, {"W", first, "R", dir.file("dump.a90"), "W", second},
                                 "sim:" + chip, trace);
        EXPECT_EQ(r.status, 5) << r.out;
        EXPECT_EQ(sent(trace, "4D"), (std::vector<std::string>{"4D 00 01 00", "4D 00 00 00",
                                                               "4D 00 01 00", "4D 00 01 00"}));
        std::string flash(262144, '\xFF');
        flash.replace(0x3FF00, 2, "\x11\x11");
        flash.replace(0x3FE00, 2, "\x22\x22");
        EXPECT_TRUE(sim_export(chip, "flash") == flash);
    }
}

// F 2 and f 2 reach the extended byte where the part has one and leave the
// others alone; elsewhere 2, being even, is the low byte.
TEST(parts_run, fuse_2_is_the_extended_byte_where_there_is_one) {
    for (const test_part *row : one_per_row()) {
        const test_part &p = *row;
        if (!p.fuses) continue;
        SCOPED_TRACE(p.name);
        sim_run sim(p.name);
        sim::chip &c = sim.chip();
        const uint8_t low = c.fuse_low, high = c.fuse_high, ext = c.fuse_ext;
        // 0 programs every bit the guard lets through; the guarded ones stay.
        unsigned value = 0;
        for (const test_bit &b : {p.rstdisbl, p.dwen})
            if (b.fuse && std::string(b.fuse) == (p.ext_fuse ? "fuse-ext" : "fuse-low"))
                value |= 1u << b.bit;
        sim_result r = sim.commands({"f", "2", "F", "2", fmt("%x", value), "f", "2"});
        EXPECT_EQ(r.status, 5) << r.out;
        const uint8_t before = p.ext_fuse ? ext : low, after = p.ext_fuse ? c.fuse_ext : c.fuse_low;
        EXPECT_NE(after, before);
        EXPECT_EQ(r.out, start(p) + "Fuse read\nFuse=" + fuse_printed(before) +
                             "\nFuse write\nFuse read\nFuse=" + fuse_printed(after) + "\n" + vrok);
        EXPECT_EQ(c.fuse_high, high);
        EXPECT_EQ(p.ext_fuse ? c.fuse_low : c.fuse_ext, p.ext_fuse ? low : ext);
    }
}

// Programming RSTDISBL or DWEN is refused before anything is sent, unless
// the run allows it; once written, the chip no longer enters serial
// programming.
TEST(parts_run, fuse_writes_that_end_serial_programming_are_refused) {
    for (const test_part *row : one_per_row()) {
        const test_part &p = *row;
        for (const auto &[name, bit] :
             {std::pair{"RSTDISBL", p.rstdisbl}, std::pair{"DWEN", p.dwen}}) {
            if (!bit.fuse) continue;
            SCOPED_TRACE(std::string(p.name) + " " + name);
            temp_dir dir;
            const bool ext = std::string(bit.fuse) == "fuse-ext";
            sim_run sim(p.name);
            const std::string trace = dir.file("trace");
            ASSERT_TRUE(sim.sim.board.trace_to(trace));
            const uint8_t factory = fuse_of(sim.chip(), bit.fuse);
            const unsigned value = factory & ~(1u << bit.bit);
            const std::string arg = fmt("0x%X", value);
            const std::string refused = fmt("write_fuse: refused: 0x%02X would program ", value) +
                                        name + (ext ? " (extended" : " (high") +
                                        fmt(" fuse bit %u) and end serial programming; "
                                            "TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n",
                                            static_cast<unsigned>(bit.bit));
            sim_result r = sim.commands({"F", ext ? "2" : "1", arg, "l"});
            EXPECT_EQ(r.out, start(p) + refused);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(fuse_of(sim.chip(), bit.fuse), factory);
            EXPECT_EQ(read_file(trace).find(ext ? "AC A4" : "AC A8"), std::string::npos);

            sim_run allowed(sim.chip());
            allowed.run.allow_isp_lockout = true;
            r = allowed.commands({"F", ext ? "2" : "1", arg});
            EXPECT_EQ(r.out, start(p) + "Fuse write\n" + vrok);
            EXPECT_EQ(r.status, 5);
            EXPECT_EQ(fuse_of(allowed.chip(), bit.fuse), value);
            sim_run after(allowed.chip());
            r = after.commands({"E"});
            EXPECT_NE(r.out.find("start_seq: Device programming interface not enabled"),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(r.status, 2);
        }
    }
}

// The setting is read from the environment: only "1" allows it.
TEST(parts_run, only_the_setting_1_allows_a_lockout) {
    const test_part &p = *test_part_named("ATMEGA328P");
    temp_dir dir;
    const std::string chip = new_chip(dir, p.name), trace = dir.file("trace");
    for (const char *setting : {"", "0", "yes"}) {
        SCOPED_TRACE(setting);
        env_setting allow("TOLMEKO_ALLOW_ISP_LOCKOUT", setting);
        tool_result r = run_tool(TOLMEKO_BIN, {"F", "1", "0x5F", "l"}, "sim:" + chip, trace);
        EXPECT_EQ(r.out, banner + start(p) +
                             "write_fuse: refused: 0x5F would program RSTDISBL (high fuse bit 7) "
                             "and end serial programming; TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n");
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0xD9");
    EXPECT_EQ(read_file(trace).find("AC A8"), std::string::npos);
    env_setting allow("TOLMEKO_ALLOW_ISP_LOCKOUT", "1");
    tool_result r = run_tolmeko(chip, {"F", "1", "0x5F"});
    EXPECT_EQ(r.out, banner + start(p) + "Fuse write\n" + vrok);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0x5F");
}

TEST(parts_run, a_value_that_programs_both_guarded_bits_names_both) {
    temp_dir dir;
    const test_part &p = *test_part_named("ATMEGA328P");
    const std::string chip = new_chip(dir, p.name);
    tool_result r = run_tolmeko(chip, {"F", "3", "0x19", "E"});
    EXPECT_EQ(r.out, banner + start(p) +
                         "write_fuse: refused: 0x19 would program RSTDISBL (high fuse bit 7) and "
                         "DWEN (high fuse bit 6) and end serial programming; "
                         "TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0xD9");
}

// Bytes in part of the first page, one whole page and the last byte, over
// EEPROM that holds data: paging parts load each page's given bytes and write
// it once, the others write byte by byte; no other byte changes.
TEST(parts_run, eeprom_writes_change_only_the_bytes_given) {
    unsigned seed = 100;
    for (const test_part *row : one_per_row()) {
        const test_part &p = *row;
        SCOPED_TRACE(p.name);
        temp_dir dir;
        sim_run sim(p.name);
        const std::string trace = dir.file("trace");
        ASSERT_TRUE(sim.sim.board.trace_to(trace));
        std::string eeprom = pattern(p.eeprom, seed++);
        load(sim.chip().eeprom, eeprom);
        const unsigned page = p.eeprom_page ? p.eeprom_page : 4, whole = 2 * page;
        std::string full;
        for (unsigned i = 0; i < page; ++i) full += static_cast<char>(0x20 + i);
        const std::string image = dir.file("bytes.hex");
        write_file(image, record(1, "\x11\xFF") + record(whole, full) +
                              record(p.eeprom - 1, "\x5A") + ":00000001FF\n");
        sim_result r = sim.commands({"w", image});
        EXPECT_EQ(r.out, start(p) + "Data write\nFiletype HEX\nLoading file " + image +
                             " in EEPROM...\nEndRec\n" + fmt("Last addr=%06X\n", p.eeprom) +
                             "Ok: Programming complete !\n" + vrok);
        EXPECT_EQ(r.status, 5);
        eeprom[1] = '\x11';
        eeprom[2] = '\xFF';
        eeprom.replace(whole, page, full);
        eeprom[p.eeprom - 1] = '\x5A';
        EXPECT_TRUE(bytes_of(sim.chip().eeprom) == eeprom);

        const std::vector<std::string> bytes = sent(trace, "C0"), loads = sent(trace, "C1"),
                                       pages = sent(trace, "C2");
        if (p.eeprom_page) {
            const unsigned last = p.eeprom - page;
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(pages, (std::vector<std::string>{
                                 "C2 00 00 00", fmt("C2 %02X %02X 00", whole >> 8, whole & 0xFF),
                                 fmt("C2 %02X %02X 00", last >> 8, last & 0xFF)}));
            EXPECT_EQ(loads.size(), page + 3);
            EXPECT_EQ(loads.front(), "C1 00 01 11");
            EXPECT_EQ(loads.back(), fmt("C1 00 %02X 5A", page - 1));
        } else {
            EXPECT_EQ(bytes.size(), page + 3);
            EXPECT_TRUE(loads.empty());
            EXPECT_TRUE(pages.empty());
        }
    }
}

// A paging part reports each byte that did not read back as byte writes do;
// a page is read back after its write, so its failures come when the next
// page begins or the image ends, and the sixth stops the image.
TEST(parts_run, eeprom_page_failures_are_reported_per_byte) {
    const test_part &p = *test_part_named("ATMEGA328P");
    const std::string poll = "write_dm: werify don't wait till congruent";
    auto failed = [&](unsigned addr) {
        return poll + fmt("addr=%03X  data=%02X  ", addr, addr) + fmt("werify=FF \n", 0);
    };
    struct row {
        std::string bad_cells, lines;
        unsigned next;
        std::string from_0x10;
    };
    const row rows[] = {
        {"bad-eeprom=0x11,0x16", failed(0x11) + failed(0x16) + "EndRec\n", 0x1C,
         "\x10\xFF\x12\x13\x14\x15\xFF\x17\x18\x19\x1A\x1B"},
        {"bad-eeprom=0x10,0x11,0x12,0x13,0x14,0x15",
         failed(0x10) + failed(0x11) + failed(0x12) + failed(0x13) + failed(0x14) + failed(0x15),
         0x18, "\xFF\xFF\xFF\xFF\xFF\xFF\x16\x17\xFF\xFF\xFF\xFF"},
    };
    std::string data;
    for (char b = 0x10; b < 0x1C; ++b) data += b;
    for (const row &c : rows) {
        SCOPED_TRACE(c.bad_cells);
        temp_dir dir;
        const std::string chip = new_chip(dir, p.name, {c.bad_cells});
        const std::string image = dir.file("cells.hex");
        write_file(image, record(0x10, data) + ":00000001FF\n");
        tool_result r = run_tolmeko(chip, {"w", image, "l"});
        EXPECT_EQ(r.out, banner + start(p) + "Data write\nFiletype HEX\nLoading file " + image +
                             " in EEPROM...\n" + c.lines + fmt("Last addr=%06X\n", c.next) +
                             "\nErr: Programming NOT complete !    Lock read\nLock=ff\n" + vrok);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(sim_export(chip, "eeprom").substr(0x10, 12), c.from_0x10);
    }
}

// Production ATMega103 and 603 parts read another signature than the first
// samples did; either finds the row, its name and behaviour unchanged.
TEST(parts_run, production_atmega103_and_603_are_detected) {
    const struct {
        const char *model, *signature, *name;
    } rows[] = {
        {"ATMEGA103-PROD", "0x1E 0x97 0x01", "ATMega103"},
        {"ATMEGA603-PROD", "0x1E 0x96 0x01", "ATMega603"},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(c.model);
        sim_run sim(c.model);
        sim_result r = sim.commands({"E", "l"});
        EXPECT_EQ(r.out, startup(c.signature, c.name) + "write_pm: Usupported type\n");
        EXPECT_EQ(r.status, 2);
    }
}

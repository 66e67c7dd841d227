// tolmeko --parts end to end: every row of the catalogue as the tests' table
// knows it, status 0, before any port is opened.
#include <gtest/gtest.h>

#include <sstream>

#include "support/parts.h"
#include "support/tool_run.h"

namespace {
// Builds a row up to and including the Fuses column; the refusals and guarded bits after it are
// left to the refusals test. The widths add up to 61 characters with the closing space, so a
// caller can compare it as a prefix. A page size of 0 is shown as "-".
std::string fmt_row(const test_part &p) {
    char sig[12], line[160];
    snprintf(sig, sizeof sig, "%02X %02X %02X", p.signature[0], p.signature[1], p.signature[2]);
    const std::string page = p.page_words ? std::to_string(p.page_words) : "-";
    const std::string eeprom_page = p.eeprom_page ? std::to_string(p.eeprom_page) : "-";
    // Asks for the fuses first: ext_fuse counts just for a part that has fuse bytes at all.
    const char *fuses = !p.fuses ? "-" : p.ext_fuse ? "L H E" : "L H";
    snprintf(line, sizeof line, "%-20s %-9s %6u %4s %6u %4s %-5s ", p.detected, sig, p.flash,
             page.c_str(), p.eeprom, eeprom_page.c_str(), fuses);
    return line;
}

std::vector<std::string> lines_of(const std::string &text) {
    // The newline that ends the text adds no empty last line, which the line count in
    // every_row_with_no_cable relies on.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string header = "Type                 Signature  Flash Page EEPROM Page Fuses Refuses  "
                           " Guarded fuse bits\n";
const std::string legend =
    "Sizes in bytes; flash pages in words, EEPROM pages in bytes; - : written a byte at a time.\n"
    "T takes every name a row lists, in any case. Refuses: the commands the part does not take.\n"
    "Guarded fuse bits: F refuses a value that programs them, as it would end serial "
    "programming.\n";
} // namespace

TEST(part_list, every_row_with_no_cable) {
    temp_dir dir;
    // Nothing here creates parport9 in the fresh directory, so a run that tried to open the port
    // before listing would show it in its status or output.
    for (const std::string &port : {std::string(), dir.file("parport9")}) {
        SCOPED_TRACE(port);
        tool_result r = run_tool(TOLMEKO_BIN, {"--parts"}, port);
        EXPECT_EQ(r.status, 0);
        // Has to stop the test on a mismatch: with shorter output the substr that skips banner and
        // header below would throw.
        ASSERT_EQ(r.out.substr(0, banner.size() + header.size()), banner + header);
        // Keeps the unsigned subtraction in the next check from wrapping below zero.
        ASSERT_GE(r.out.size(), legend.size());
        EXPECT_EQ(r.out.substr(r.out.size() - legend.size()), legend);
        std::vector<std::string> lines = lines_of(r.out.substr(banner.size() + header.size()));
        size_t at = 0;
        std::string last;
        for (const test_part &p : test_parts) {
            // Parts that share a catalogue row stand next to each other in test_parts and print
            // one line. If they were separated, the same row would be expected twice.
            if (p.detected == last) continue;
            last = p.detected;
            SCOPED_TRACE(p.detected);
            ASSERT_LT(at, lines.size());
            const std::string expected = fmt_row(p);
            EXPECT_EQ(lines[at].substr(0, expected.size()), expected);
            // The second signature of the ATMega103 and 603 on a line of its own.
            if (last == "ATMega103" || last == "ATMega603") {
                // The 21 spaces are the 20-wide type column and its separator, which puts the
                // second signature right under the first.
                EXPECT_EQ(lines[++at],
                          std::string(21, ' ') + (last == "ATMega103" ? "1E 97 01" : "1E 96 01"));
            }
            ++at;
        }
        // The 3 are the legend's lines. Together with the prefix checks this catches a surplus
        // row, which no comparison in the loop would see.
        EXPECT_EQ(at + 3, lines.size());
    }
}

// What each row refuses: the commands it does not take and the fuse bits
// whose programming F refuses.
TEST(part_list, refusals) {
    const tool_result r = run_tool(TOLMEKO_BIN, {"--parts"});
    const struct {
        // The tail is the end of a printed line: the refused commands padded to 9 characters and a
        // space, then the guarded bits, or "-" for none.
        const char *name, *tail;
    } rows[] = {
        {"AT90S1200", "W F f L l -"},
        {"AT90S8515", "F f l     -"},
        {"ATMega103", "W F f L l -"},
        {"ATMega16", "-         -"},
        {"ATMega8", "-         RSTDISBL H7"},
        {"ATTiny2313", "-         RSTDISBL H0, DWEN H7"},
        {"ATMega16U2", "-         RSTDISBL H6, DWEN H7"},
        {"ATMega169/169P/169PA", "-         RSTDISBL E0"},
        {"ATMega161", "F f       -"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        bool found = false;
        for (const std::string &line : lines_of(r.out)) {
            // Compares the name padded to the full column, so "ATMega16" matches neither ATMega161
            // nor ATMega16U2. "ATMega169/169P/169PA" fills all 20 characters and still has its
            // separator.
            if (line.compare(0, 21, (row.name + std::string(21, ' ')).substr(0, 21)) != 0) continue;
            found = true;
            EXPECT_EQ(line.substr(line.size() - std::string(row.tail).size()), row.tail) << line;
        }
        // Without this a name that matches no line would pass with nothing compared.
        EXPECT_TRUE(found);
    }
}

// The parallel-port programming cables, one row each, and their names and
// pin tables as the texts give them.
#include "port/cable.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {
// Holds the wiring of the parallel-port cables in one constant table and turns it into text.
// Look-ups hand out references and pointers into that table, and the driver keeps such a reference
// for the whole run. In the text functions, pin_table passes pins through wired, which adds the
// cable's inversion to what pin_text makes of the number. Nothing here touches the port or changes
// a row.
constexpr cable_pin inverted(uint8_t pin) {
    return {pin, true};
}

// Pins a row leaves out stay 0, not wired. Lists fill from index 0: the driver and pin_table look
// at the first buffer, supply or LED pin alone to tell whether the cable has such. Driven pins
// must be data or control pins (1 to 9, 14, 16 or 17), since the driver writes through its data
// byte whatever is not on the control register. Names must be lower case, as find_cable folds only
// the request, and the first row is the default.
constexpr cable_row rows[] = {
    {.name = "byteblaster",
     .title = "ByteBlaster",
     .about = "Altera ByteBlaster, ByteBlasterMV",
     .reset = {3},
     .sck = {2},
     .mosi = {8},
     .miso = {11},
     .buffers = {{14}},
     .loops = {{.out = {9}, .in = {12}},
               {.out = {7}, .in = {10}, .test = false},
               {.in = {15}, .answer = loop_answer::low, .test = false}},
     .header = "1 TCK        GND  2\n"
               "3 TDO        VCC  4\n"
               "5 TMS        RST  6\n"
               "7 NC          NC  8\n"
               "9 TDI        GND 10\n"},
    {.name = "stk200",
     .title = "STK200",
     .about = "Kanda STK200/STK300 dongle",
     .reset = {9},
     .sck = {6},
     .mosi = {7},
     .miso = {10},
     .buffers = {{4}, {5}},
     .loops = {{.out = {2}, .in = {12}}, {.out = {3}, .in = {11}}},
     .any_loop = true},
    {.name = "pony-stk200",
     .title = "Pony STK200",
     .about = "STK200 dongle with a programming LED (Olimex AVR-PG2B)",
     .reset = {9},
     .sck = {6},
     .mosi = {7},
     .miso = {10},
     .buffers = {{4}, {5}},
     .leds = {{8}},
     .loops = {{.out = {2}, .in = {12}}, {.out = {3}, .in = {11}}},
     .any_loop = true},
    {.name = "frank-stk200",
     .title = "Frank STK200",
     .about = "STK200 copy whose buffer the port powers",
     .reset = {9},
     .sck = {6},
     .mosi = {7},
     .miso = {10},
     .vcc = {{5}},
     .leds = {{8}}},
    {.name = "dapa",
     .title = "DAPA",
     .about = "Direct AVR Parallel Access, resistors only",
     .reset = {16},
     .sck = {1},
     .mosi = {2},
     .miso = {11},
     .vcc = {{3}}},
    {.name = "dt006",
     .title = "DT006",
     .about = "Dontronics DT006",
     .reset = {4},
     .sck = {5},
     .mosi = {2},
     .miso = {11}},
    {.name = "bascom",
     .title = "BASCOM",
     .about = "Wired as the DT006",
     .reset = {4},
     .sck = {5},
     .mosi = {2},
     .miso = {11}},
    {.name = "bsd",
     .title = "BSD",
     .about = "BSD cable; D0 to D3 power the target",
     .reset = {7},
     .sck = {8},
     .mosi = {9},
     .miso = {10},
     .vcc = {{2}, {3}, {4}, {5}}},
    {.name = "sp12",
     .title = "SP12",
     .about = "SP12 cable; D2 to D6 power the target",
     .reset = {3},
     .sck = {2},
     .mosi = {9},
     .miso = {11},
     .vcc = {{4}, {5}, {6}, {7}, {8}}},
    {.name = "alf",
     .title = "ALF",
     .about = "Nightshade ALF-PgmAVR (its error, ready and verify LEDs are left alone)",
     .reset = {7},
     .sck = {8},
     .mosi = {9},
     .miso = {10},
     .buffers = {{6}},
     .vcc = {{2}, {3}, {4}, {5}},
     .leds = {{16}}},
    {.name = "picoweb",
     .title = "Picoweb",
     .about = "Picoweb programming cable",
     .reset = {2},
     .sck = {3},
     .mosi = {4},
     .miso = {13}},
    {.name = "abcmini",
     .title = "ABCmini",
     .about = "ABCmini board (HOTCHIP)",
     .reset = {4},
     .sck = {3},
     .mosi = {2},
     .miso = {10}},
    {.name = "futurlec",
     .title = "Futurlec",
     .about = "Futurlec programming cable",
     .reset = {3},
     .sck = {2},
     .mosi = {1},
     .miso = {10}},
    {.name = "xil",
     .title = "Xilinx Parallel Cable III",
     .about = "Xilinx Parallel Cable III",
     .reset = {4},
     .sck = {3},
     .mosi = {2},
     .miso = {13},
     .buffers = {{5}},
     .vcc = {{6}},
     .loops = {{.out = {8}, .in = {11}},
               {.out = {8}, .in = {12}},
               {.in = {15}, .answer = loop_answer::high}}},
    {.name = "atisp",
     .title = "AT-ISP",
     .about = "AT-ISP v1.1, which inverts every line",
     .reset = inverted(6),
     .sck = inverted(8),
     .mosi = inverted(7),
     .miso = inverted(10)},
    {.name = "ere-isp-avr",
     .title = "ERE ISP-AVR",
     .about = "ERE ISP-AVR, which inverts RESET",
     .reset = inverted(4),
     .sck = {3},
     .mosi = {2},
     .miso = {10}},
    {.name = "89isp",
     .title = "89ISP",
     .about = "Atmel AT89 ISP cable",
     .reset = {17},
     .sck = {1},
     .mosi = {2},
     .miso = {10}},
};

// The register bit a pin is, as the texts name it; pins 1 to 17.
constexpr const char *pin_names[] = {
    "",   "STROBE", "D0",   "D1",       "D2",     "D3",     "D4",    "D5",   "D6",
    "D7", "ACK",    "BUSY", "PAPEROUT", "SELECT", "AUTOFD", "ERROR", "INIT", "SELECTIN",
};

std::string lower(std::string s) {
    // Without the cast a byte above 0x7F would be negative where char is signed, which
    // std::tolower does not accept.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only the cable's own inversion is told; the port's, as on pin 11, is left to the driver. RESET
// of ere-isp-avr reads "4 (D2), inverted by the cable".
std::string wired(const cable_pin &p) {
    return pin_text(p.pin) + (p.inverted ? ", inverted by the cable" : "");
}

// The length is deduced, so the same code serves two buffers, five supply pins or one LED. Entries
// with pin 0 add nothing; the buffers of stk200 give "4 (D2), 5 (D3)".
template <size_t n> std::string wired_list(const cable_pin (&pins)[n]) {
    std::string text;
    for (const cable_pin &p : pins)
        if (p.pin) text += (text.empty() ? "" : ", ") + wired(p);
    return text;
}
} // namespace

std::span<const cable_row> cable_rows() {
    return rows;
}

const cable_row &default_cable() {
    return rows[0];
}

// The pointer leads into the constant table, so it stays valid and is not the caller's to free. An
// empty name matches no row.
const cable_row *find_cable(const std::string &name) {
    const std::string wanted = lower(name);
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const cable_row &r) { return wanted == r.name; });
    return row == std::end(rows) ? nullptr : row;
}

std::string cable_names() {
    std::string lines, line;
    for (const cable_row &row : rows) {
        const std::string name = row.name;
        if (!line.empty() && line.size() + 2 + name.size() > 79) {
            lines += line + ",\n";
            line.clear();
        }
        line += (line.empty() ? " " : ", ") + name;
    }
    // The last line is still in `line` here; it takes the line feed but no comma, since no name
    // follows.
    return lines + line + "\n";
}

// Pin 0 and pins past 17 have no register bit to name and give the bare number.
std::string pin_text(uint8_t pin) {
    const char *bit = pin < std::size(pin_names) ? pin_names[pin] : "";
    return std::to_string(pin) + (*bit ? std::string(" (") + bit + ")" : "");
}

std::string loop_text(const cable_row &cable) {
    std::string pairs;
    int count = 0;
    for (const cable_loop &l : cable.loops) {
        if (!l.test || l.answer != loop_answer::follows) continue;
        // The text goes with a failed test. Where any one loop would do, failure means that all
        // stayed silent, hence "and"; where all are needed, one silent loop is enough, hence "or".
        // For xil this gives "8-11 or 8-12", its pin 15 being a fixed level and not a pair.
        pairs += (count++ ? cable.any_loop ? " and " : " or " : "") + std::to_string(l.out.pin) +
                 "-" + std::to_string(l.in.pin);
    }
    return (count > 1 ? "loopbacks " : "loopback ") + pairs;
}

std::string pin_table(const cable_row &cable) {
    // The connector's table replaces the whole list, so buffer and supply pins of such a row are
    // not shown.
    if (cable.header) return cable.header;
    std::string t = std::string(cable.title) + " on the DB-25:\n";
    t += "RESET  " + wired(cable.reset) + "\n";
    t += "SCK    " + wired(cable.sck) + "\n";
    t += "MOSI   " + wired(cable.mosi) + "\n";
    t += "MISO   " + wired(cable.miso) + "\n";
    // Without a first entry the line is left out, rather than printed with an empty list.
    if (cable.buffers[0].pin)
        t += "buffer " + wired_list(cable.buffers) + ": low while programming\n";
    if (cable.vcc[0].pin) t += "VCC    " + wired_list(cable.vcc) + ": high while programming\n";
    if (cable.leds[0].pin) t += "LED    " + wired_list(cable.leds) + ": lit while programming\n";
    // Ground is the port's own and the same for each cable, so it is fixed text and not a field of
    // the row.
    t += "GND    18-25\n";
    return t;
}

// The simulated cables, one row each.
#include "sim/cable_models.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sim {

namespace {
using enum loop_type;

// Name; RESET, SCK, MOSI and MISO; buffer pins; vcc pins; LED pins; loopbacks.
constexpr cable_model models[] = {
    {"byteblaster",
     {3},
     {2},
     {8},
     {11},
     {14},
     {},
     {},
     {{9, 12, buffered}, {7, 10, wire}, {0, 15, ground}}},
    {"stk200", {9}, {6}, {7}, {10}, {4, 5}, {}, {}, {{2, 12, wire}, {3, 11, wire}}},
    {"pony-stk200", {9}, {6}, {7}, {10}, {4, 5}, {}, {8}, {{2, 12, wire}, {3, 11, wire}}},
    {"frank-stk200", {9}, {6}, {7}, {10}, {}, {5}, {8}, {}},
    {"dapa", {16}, {1}, {2}, {11}, {}, {3}, {}, {}},
    {"dt006", {4}, {5}, {2}, {11}, {}, {}, {}, {}},
    {"bascom", {4}, {5}, {2}, {11}, {}, {}, {}, {}},
    {"bsd", {7}, {8}, {9}, {10}, {}, {2, 3, 4, 5}, {}, {}},
    {"sp12", {3}, {2}, {9}, {11}, {}, {4, 5, 6, 7, 8}, {}, {}},
    {"alf", {7}, {8}, {9}, {10}, {6}, {2, 3, 4, 5}, {1, 14, 16, 17}, {}},
    {"picoweb", {2}, {3}, {4}, {13}, {}, {}, {}, {}},
    {"abcmini", {4}, {3}, {2}, {10}, {}, {}, {}, {}},
    {"futurlec", {3}, {2}, {1}, {10}, {}, {}, {}, {}},
    {"xil",
     {4},
     {3},
     {2},
     {13},
     {5},
     {6},
     {},
     {{8, 11, buffered}, {8, 12, buffered}, {0, 15, high}}},
    {"atisp", {6, true}, {8, true}, {7, true}, {10, true}, {}, {}, {}, {}},
    {"ere-isp-avr", {4, true}, {3}, {2}, {10}, {}, {}, {}, {}},
    {"89isp", {17}, {1}, {2}, {10}, {}, {}, {}, {}},
};
} // namespace

// The view covers the static table itself, so it stays valid for the whole run, and its rows come
// in the order written there.
std::span<const cable_model> cable_models() {
    return models;
}

// The default is whichever row stands first, so a row put ahead of byteblaster would change the
// cable of every chip that names none.
const cable_model &default_cable_model() {
    return models[0];
}

// Lower-cases a copy of the name before comparing, so "STK200" finds stk200; a row's own name must
// therefore be in lower case to be found at all. The result points into the static table, so two
// lookups of one cable give the same address.
const cable_model *find_cable_model(std::string_view name) {
    std::string wanted(name);
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F may
    // be; hence the unsigned char.
    for (char &c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto m = std::find_if(std::begin(models), std::end(models),
                          [&](const cable_model &row) { return row.name == wanted; });
    return m == std::end(models) ? nullptr : m;
}

} // namespace sim

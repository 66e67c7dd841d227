// Looking parts up in the catalogue: by signature, and by any member's name.
#include "chips/chips.h"

#include <cstring>
#include <string>

#include "chips/catalogue.h"

namespace {
// Only a to z are folded, as the type option promises.
std::string upper(const std::string &s) {
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

std::span<const chip_desc> chip_table() {
    return catalogue::rows;
}

const chip_desc *find_chip(const uint8_t signature[3]) {
    for (const chip_desc &row : catalogue::rows)
        if (memcmp(row.signature, signature, 3) == 0 ||
            memcmp(row.other_signature, signature, 3) == 0)
            return &row;
    return nullptr;
}

// A member after the first replaces the first's model number: its digits and
// the letters after them.
std::vector<std::string> member_names(const chip_desc &part) {
    const std::string name = part.name;
    const size_t slash = name.find('/');
    const std::string first = name.substr(0, slash);
    std::vector<std::string> names{first};
    if (slash == std::string::npos) return names;
    size_t model = first.size();
    while (model > 0 && !is_digit(first[model - 1])) --model;
    while (model > 0 && is_digit(first[model - 1])) --model;
    const std::string family = first.substr(0, model);
    for (size_t at = slash; at != std::string::npos;) {
        const size_t next = name.find('/', at + 1);
        names.push_back(family +
                        name.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        at = next;
    }
    return names;
}

const chip_desc *find_chip(const char *name) {
    const std::string wanted = upper(name);
    for (const chip_desc &row : catalogue::rows)
        for (const std::string &member : member_names(row))
            if (upper(member) == wanted) return &row;
    return nullptr;
}

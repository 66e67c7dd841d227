// Reading an image through once into memory: its pairs in file order as runs
// of consecutive bytes, with the reader's notes where they came.
#include "image/kept_image.h"

#include <algorithm>

namespace {
// Four times the memory is more than any sound image gives: past that the
// file repeats itself without end.
constexpr uint32_t repeats_max = 4;
constexpr uint64_t piece_cost = 32;
} // namespace

std::string keep_image(const std::string &path, image_target target, kept_image &kept) {
    kept = kept_image{};
    kept.path = path;
    image_reader reader(path, target);
    const std::string failed = reader.open();
    kept.format = reader.format();
    if (!failed.empty()) return failed;

    // The pairs an EEPROM image holds outside avr-gcc's EEPROM space, which
    // are the flash part of a combined HEX when it has data in that space.
    // `own` tells which pieces are the EEPROM space's.
    const avr_space own = target.eeprom ? avr_space::eeprom : avr_space::memory;
    std::vector<avr_space> spaces;
    uint32_t outside = 0, outside_beyond = 0;
    bool any_eeprom_space = false, outside_beyond_given = false;
    const uint64_t budget = uint64_t{repeats_max} * target.size + 65536;
    auto add_piece = [&](const std::string &note, avr_space space) {
        kept.pieces.push_back({note, 0, static_cast<uint32_t>(kept.bytes.size()), 0});
        spaces.push_back(space);
    };
    for (;;) {
        image_item item = reader.next();
        if (item.event == image_event::end) break;
        if (item.event == image_event::refused) return reader.fault();
        if (item.event == image_event::note) {
            add_piece(item.text, own);
        } else if (item.space == avr_space::other ||
                   (!target.eeprom && item.space == avr_space::eeprom)) {
            ++(item.space == avr_space::other ? kept.left_other : kept.left_out);
            continue;
        } else {
            any_eeprom_space = any_eeprom_space || item.space == avr_space::eeprom;
            const bool maybe_flash = target.eeprom && item.space == avr_space::memory;
            if (maybe_flash) ++outside;
            if (item.addr >= target.size) {
                uint32_t &first = maybe_flash ? outside_beyond : kept.beyond;
                bool &given = maybe_flash ? outside_beyond_given : kept.beyond_given;
                if (!given) first = item.addr;
                given = true;
                continue;
            }
            if (kept.pieces.empty() || spaces.back() != item.space ||
                (kept.pieces.back().count &&
                 item.addr != kept.pieces.back().addr + kept.pieces.back().count))
                add_piece("", item.space);
            kept_image::piece &last = kept.pieces.back();
            if (last.count == 0) last.addr = item.addr;
            ++last.count;
            kept.bytes.push_back(item.value);
        }
        if (kept.bytes.size() + piece_cost * kept.pieces.size() > budget)
            return path + ": more than " + std::to_string(repeats_max) + " times the " +
                   std::to_string(target.size) + "-byte " + (target.eeprom ? "EEPROM" : "flash") +
                   " of data\n";
    }
    if (target.eeprom && any_eeprom_space && outside) {
        // The flash part of avr-objcopy's combined HEX stays out whole.
        kept.left_out = outside;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < kept.pieces.size(); ++i) {
            kept_image::piece &p = kept.pieces[i];
            const uint32_t first = p.first;
            if (spaces[i] != avr_space::eeprom) p.count = 0;
            p.first = static_cast<uint32_t>(bytes.size());
            bytes.insert(bytes.end(), kept.bytes.begin() + first,
                         kept.bytes.begin() + first + p.count);
        }
        kept.bytes = std::move(bytes);
    } else if (outside_beyond_given && (!kept.beyond_given || outside_beyond < kept.beyond)) {
        kept.beyond = outside_beyond;
        kept.beyond_given = true;
    }
    kept.end_record = reader.end_record();
    kept.elf_device = reader.elf_device();
    kept.elf_arch = kept.format == image_format::elf ? reader.elf_arch() : 0;
    return "";
}

// The rows of the command table and their checks and handlers, each calling
// one procedure of isp/.
#include "cli/commands.h"

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "isp/eeprom.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/fuses.h"
#include "isp/session.h"
#include "isp/verify.h"
#include "port/port.h"

namespace {
// The command line was checked before any row saw it.
uint32_t hex_value(const char *text) {
    // parse_hex leaves its output alone when it refuses the text, so the starting 0 keeps the
    // result defined. Its answer is dropped because check_command_line applies the same test to
    // each value of a row whose hex is true.
    uint32_t value = 0;
    parse_hex(text, value);
    return value;
}

// Folds A to Z only, whatever the locale. elf_refusal compares the result with the ELF's device
// name as it stands, so "ATMega16" matches "atmega16".
std::string lower(const char *s) {
    std::string l(s);
    for (char &c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return l;
}

// avr-gcc records the device it built for, or at least its architecture: an
// image for another part would run wrongly or not at all.
std::optional<run_error> elf_refusal(const chip_desc &part, const kept_image &image) {
    // Other formats are not judged here; the size and end-of-file checks in image_refusal still
    // follow.
    if (image.format != image_format::elf) return std::nullopt;
    // A recorded device name decides alone, and the architecture is then not looked at. Any member
    // of the row will do: with "ATMega169/169P" an ELF for atmega169p passes, though the row's
    // name as a whole differs.
    if (!image.elf_device.empty()) {
        for (const std::string &name : member_names(part))
            if (image.elf_device == lower(name.c_str())) return std::nullopt;
        return run_error{exit_failure, image.path + ": an ELF for the " + image.elf_device +
                                           ", not for the " + part.name + "\n"};
    }
    // With no device name the architecture number is all there is to compare, so an image for any
    // part of the same architecture passes.
    if (image.elf_arch == part.elf_arch) return std::nullopt;
    return run_error{exit_failure, image.path + ": an ELF for avr" +
                                       std::to_string(image.elf_arch) + " parts, not for the " +
                                       part.name + " (avr" + std::to_string(part.elf_arch) + ")\n"};
}

// Reads the image whole and judges it for the part's memory.
std::optional<run_error> image_refusal(const run_state &run, planned_command &c) {
    // With "R a.hex W a.hex" the file is absent or stale until R has run, so judging it now would
    // refuse or keep the wrong contents. check_image_now comes back here once the flag is cleared.
    if (c.image_later) return std::nullopt;
    const chip_desc &part = run.chip();
    // The row's memory picks both the size limit given to keep_image and the refusal test below,
    // so one function serves W, V, w and v.
    const bool eeprom = c.row->mem == memory::eeprom;
    const std::string fault =
        keep_image(c.values[0], {eeprom ? part.eeprom_size : part.flash_size, eeprom}, c.image);
    // A stop signal ends a read blocked on a pipe or FIFO, which then looks
    // like a fault of the image.
    check_stop();
    if (!fault.empty()) return run_error{exit_failure, fault};
    // The wrong part is reported before anything about the contents, as that explains more to the
    // user than a size or address complaint would.
    if (auto refusal = elf_refusal(part, c.image)) return refusal;
    if (auto refusal =
            eeprom ? eeprom_image_refusal(part, c.image) : flash_image_refusal(part, c.image))
        return refusal;
    // Asked last, so a more specific refusal is the one the user sees.
    if (!c.image.end_record)
        return run_error{exit_failure,
                         c.image.path + ": no end-of-file record: the file was cut short\n"};
    return std::nullopt;
}

// An image left to its command is read and checked now, as the others were.
void check_image_now(run_state &run, planned_command &c) {
    // Images that the advance check has read are left as they are, so a file is not read a second
    // time when its command runs.
    if (!c.image_later) return;
    // Must be cleared before the call: image_refusal returns at once while the flag is set, and
    // the command would go on with an image that was never read.
    c.image_later = false;
    // A handler returns nothing, so a refusal found this late leaves as an exception, before the
    // command has touched the chip.
    if (auto refusal = image_refusal(run, c)) throw *refusal;
}

// Stands in the check column of E, R and r, so that no row holds a null check pointer.
std::optional<run_error> no_check(const run_state &, planned_command &) {
    return std::nullopt;
}

// Each row is filled by position, in the field order of command_row. The lambdas capture nothing,
// which is what lets them convert to plain function pointers; whatever a handler needs must come
// through the run or the planned command. A row for 'T' could not be reached as the first
// argument, where check_command_line takes that letter for the type option.
const command_row rows[] = {
    {'E',
     "Erase\n",
     {nullptr, nullptr},
     false,
     memory::chip,
     file_use::none,
     no_check,
     [](run_state &run, planned_command &) { chip_erase(run); }},
    {'W',
     "Code write\n",
     {"file name", nullptr},
     false,
     memory::flash,
     file_use::image,
     image_refusal,
     [](run_state &run, planned_command &c) {
         check_image_now(run, c);
         program_pm(run, c.image);
     }},
    {'w',
     "Data write\n",
     {"file name", nullptr},
     false,
     memory::eeprom,
     file_use::image,
     image_refusal,
     [](run_state &run, planned_command &c) {
         check_image_now(run, c);
         program_dm(run, c.image);
     }},
    {'V',
     "Code verify\n",
     {"file name", nullptr},
     false,
     memory::flash,
     file_use::image,
     image_refusal,
     [](run_state &run, planned_command &c) {
         // In "R a.bin V a.bin" the file is read here, after R has written it.
         check_image_now(run, c);
         verify_pm(run, c.image);
     }},
    {'v',
     "Data verify\n",
     {"file name", nullptr},
     false,
     memory::eeprom,
     file_use::image,
     image_refusal,
     [](run_state &run, planned_command &c) {
         check_image_now(run, c);
         verify_dm(run, c.image);
     }},
    {'R',
     "Code read\n",
     {"file name", nullptr},
     false,
     memory::flash,
     file_use::read_out,
     no_check,
     [](run_state &run, planned_command &c) { dump_pm(run, c.values[0]); }},
    {'r',
     "Data read\n",
     {"file name", nullptr},
     false,
     memory::eeprom,
     file_use::read_out,
     no_check,
     [](run_state &run, planned_command &c) { dump_dm(run, c.values[0]); }},
    {'F',
     "Fuse write\n",
     {"fuse number", "fuse value"},
     true,
     memory::fuses,
     file_use::none,
     [](const run_state &run, planned_command &c) {
         // Check and handler convert the same text, so the pair judged is the pair written: "F 1
         // D9" gives number 1 and value 0xD9 in both.
         return fuse_write_refusal(run, hex_value(c.values[0]), hex_value(c.values[1]));
     },
     [](run_state &run, planned_command &c) {
         write_fuse(run, hex_value(c.values[0]), hex_value(c.values[1]));
     }},
    {'f',
     "Fuse read\n",
     {"fuse number", nullptr},
     true,
     memory::fuses,
     file_use::none,
     [](const run_state &run, planned_command &) { return fuse_read_refusal(run); },
     [](run_state &run, planned_command &c) {
         // Hexadecimal without prefix or padding: 0x0A prints as "Fuse=a".
         printf("Fuse=%x\n", read_fuse(run, hex_value(c.values[0])));
     }},
    {'L',
     "Lock write\n",
     {"lock value", nullptr},
     true,
     memory::lock,
     file_use::none,
     [](const run_state &run, planned_command &) { return lock_write_refusal(run); },
     [](run_state &run, planned_command &c) { write_lock(run, hex_value(c.values[0])); }},
    {'l',
     "Lock read\n",
     {nullptr, nullptr},
     false,
     memory::lock,
     file_use::none,
     [](const run_state &run, planned_command &) { return lock_read_refusal(run); },
     [](run_state &run, planned_command &) { printf("Lock=%x\n", read_lock(run)); }},
};
} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const command_row> command_table() {
    return rows;
}

// Case matters: 'W' is flash and 'w' is EEPROM. An empty argument arrives as '\0', which matches
// no row and so gives nullptr.
const command_row *find_command(char letter) {
    for (const command_row &row : rows)
        if (row.letter == letter) return &row;
    return nullptr;
}

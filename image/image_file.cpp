// The image reader (Intel HEX and ATMEL files one line at a time, avr-gcc ELF
// files by their program headers) and the whole-image check.
#include "image/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// avr-gcc's address spaces: flash from 0, data memory from 0x800000 and the
// EEPROM from 0x810000, each as the linker places it.
constexpr uint32_t data_space = 0x800000;
constexpr uint32_t eeprom_space = 0x810000;
constexpr uint32_t eeprom_space_end = 0x820000;
constexpr uint32_t avr_spaces_end = 0x900000; // fuses, lock and signature before it

// The longest record of each format, and the white space a line may carry
// after it: anything longer is refused before it is read further.
constexpr size_t hex_record_max = 1 + 2 + 4 + 2 + 2 * 255 + 2;
// Eleven characters, as in "000010:1234".
constexpr size_t atmel_record_max = 6 + 1 + 4;
// Added to the record length to size line_: a HEX line may hold 521 + 64 = 585 characters, and the
// 586th makes read_line() report too_long.
constexpr size_t trailing_space_max = 64;

constexpr size_t buffer_size = 65536;

constexpr uint16_t elf_exec = 2;
constexpr uint16_t elf_machine_avr = 83;
constexpr uint32_t elf_load = 1;
constexpr uint32_t elf_header_size = 52;
constexpr uint32_t elf_program_header_size = 32;
constexpr uint32_t elf_section_header_size = 40;
constexpr uint32_t elf_note = 7;
constexpr uint32_t elf_note_max = 1024;
constexpr uint32_t elf_arch_mask = 0x7F; // e_flags: the rest are linker flags

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// CR and LF are left out because read_line() has already taken them as line ends.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Exactly `digits` hex digits at pos.
bool hex_at(const char *s, size_t pos, int digits, uint32_t &value) {
    // On failure value holds only the digits read so far, so it counts only when the result is
    // true. The caller makes sure that pos + digits stays inside the line.
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hex_digit(s[pos + i]);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// An empty range counts as all hex.
bool all_hex(const char *s, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
        if (hex_digit(s[i]) < 0) return false;
    return true;
}

// A first choice by name only: any unknown extension means HEX, and open() may still change the
// result to ELF after seeing the first bytes.
image_format format_of(const std::string &path) {
    const std::string ext = name_extension(path);
    if (ext == "a90") return image_format::atmel;
    if (ext == "bin") return image_format::raw;
    return image_format::hex;
}

uint32_t le16(const unsigned char *p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

// le16() returns an unsigned 32-bit value, so shifting the upper half by 16 cannot overflow a
// signed int.
uint32_t le32(const unsigned char *p) {
    return le16(p) | le16(p + 2) << 16;
}

std::string hex_number(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

std::string name_extension(const std::string &path) {
    size_t name = path.find_last_of("/\\");
    // A dot in a directory name is no extension: "out.d/image" gives "", while "out.d/IMAGE.HEX"
    // gives "hex". Both kinds of slash separate names on every platform.
    name = name == std::string::npos ? 0 : name + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

const char *format_line(image_format format) {
    switch (format) {
    case image_format::atmel:
        return "Filetype ATMEL\n";
    case image_format::elf:
        return "Filetype ELF\n";
    case image_format::raw:
        return "Filetype BIN\n";
    case image_format::hex:
        break;
    }
    return "Filetype HEX\n";
}

// format_ is worked out from path_, not from the parameter, which has been moved from by then.
// Members are initialised in declaration order, so path_ has to stay declared before format_.
image_reader::image_reader(std::string path, image_target target)
    : path_(std::move(path)), target_(target), format_(format_of(path_)) {}

image_reader::~image_reader() {
    if (fp_) fclose(fp_);
}

// Returns an error text only when the file cannot be opened. A failure of the first read is kept
// in read_errno_ and comes out of next() as a refusal. Call it once, before the first next().
std::string image_reader::open() {
    fp_ = fopen(path_.c_str(), "rb");
    if (!fp_) return "main: Err opening in_file: " + path_ + "\n";
    // fill() reads as many bytes as buf_ is long, so the buffer needs its size before the first
    // call.
    buf_.resize(buffer_size);
    // A raw image is what its name says, whatever its first bytes are.
    if (fill() && format_ != image_format::raw && buf_len_ >= 4 &&
        memcmp(buf_.data(),
               "\x7f"
               "ELF",
               4) == 0)
        format_ = image_format::elf;
    // Sized after the ELF test, from the settled format; line_.size() is also the limit that
    // read_line() enforces.
    line_.resize((format_ == image_format::atmel ? atmel_record_max : hex_record_max) +
                 trailing_space_max);
    return "";
}

// A failed read is an error, never the end of the file: a directory opens on
// some systems and fails only when read.
bool image_reader::fill() {
    // Once set, the end is final for text and raw files, after a read error as well; only
    // elf_byte() clears it, when it moves to another segment.
    if (eof_) return false;
    buf_pos_ = 0;
    errno = 0;
    buf_len_ = fread(buf_.data(), 1, buf_.size(), fp_);
    if (buf_len_ > 0) return true;
    // EIO stands in when the library leaves errno at 0, because a nonzero read_errno_ is what
    // tells a failed read from the end of the file.
    if (ferror(fp_)) read_errno_ = errno ? errno : EIO;
    eof_ = true;
    return false;
}

// CR, LF and CR LF each end a line. Stops at the first character past the
// longest line the format allows.
image_reader::line_status image_reader::read_line() {
    line_len_ = 0;
    ++line_number_;
    bool any = false;
    for (;;) {
        // The buffer may run out in the middle of a line; line_ keeps what was copied, so lines
        // can straddle two reads.
        if (buf_pos_ == buf_len_ && !fill()) {
            // A read error wins over a partly read line, which is dropped. At a true end of file,
            // a last line without a terminator still counts as a line.
            if (read_errno_) return line_status::error;
            return any ? line_status::line : line_status::end;
        }
        const char c = buf_[buf_pos_++];
        // The flag is a member, so the LF of a CR LF pair is swallowed at the start of the next
        // call, even from a new buffer. It is skipped before any is set, so a final CR LF does not
        // yield an extra empty line.
        if (skip_lf_) {
            skip_lf_ = false;
            if (c == '\n') continue;
        }
        any = true;
        if (c == '\n') return line_status::line;
        if (c == '\r') {
            skip_lf_ = true;
            return line_status::line;
        }
        if (line_len_ == line_.size()) return line_status::too_long;
        line_[line_len_++] = c;
    }
}

// A note leaves over_ alone: it is text to show between bytes, and the stream goes on after it.
image_item image_reader::note(const char *text) {
    image_item item;
    item.event = image_event::note;
    item.text = text;
    return item;
}

// The text goes out with this item, while the fault, which names the file, is kept for fault() and
// check_image(). Setting over_ and final_ makes each later next() return a bare refused event
// without text.
image_item image_reader::refuse(const std::string &text, const std::string &fault) {
    over_ = true;
    final_ = image_event::refused;
    fault_ = fault;
    image_item item;
    item.event = image_event::refused;
    item.text = text;
    return item;
}

image_item image_reader::refuse_line(const std::string &what) {
    const std::string number = std::to_string(line_number_);
    return refuse("Line " + number + ": " + what + "\n",
                  path_ + ": line " + number + ": " + what + "\n");
}

image_item image_reader::finish() {
    over_ = true;
    final_ = image_event::end;
    return image_item{};
}

// The order of the tests matters. A parked item comes first, because refuse() has already set
// over_ by the time a refusal is parked behind its note. Bytes of the current record are handed
// out one per call before another record is read, so data_ is not overwritten while some are left.
image_item image_reader::next() {
    if (has_pending_) {
        has_pending_ = false;
        return std::move(pending_);
    }
    if (over_) {
        image_item item;
        item.event = final_;
        return item;
    }
    if (data_pos_ < data_count_) {
        image_item item;
        item.event = image_event::pair;
        item.addr = data_addr_ + data_pos_;
        item.value = data_[data_pos_++];
        item.space = space_;
        // Set when a byte is handed out, not when its record is parsed; hex_record() uses it to
        // tell sections that follow the flash from an image that starts with them.
        data_seen_ = true;
        return item;
    }
    if (format_ == image_format::elf) return elf_byte();
    if (format_ == image_format::raw) return raw_byte();
    return next_line();
}

image_item image_reader::next_line() {
    for (;;) {
        switch (read_line()) {
        case line_status::end:
            return finish();
        case line_status::error:
            return refuse_line(std::string("cannot be read (") + strerror(read_errno_) + ")");
        case line_status::too_long:
            return refuse_line("more than " + std::to_string(line_.size()) +
                               " characters, longer than any record");
        case line_status::line:
            break;
        }
        // Also skips empty lines, since all_of is true for an empty range. The record parsers
        // depend on this: their loops that trim trailing space have no lower bound and need one
        // other character to stop at.
        if (std::all_of(line_.data(), line_.data() + line_len_, is_space)) continue;
        image_item item = format_ == image_format::hex ? hex_record() : atmel_word();
        // An end event with over_ unset means the record gave nothing to hand out, such as a start
        // address, so the next line is read.
        if (item.event != image_event::end || over_) return item;
    }
}

// ATMEL: six hex digits of word address, a colon, four of word, and nothing
// but white space after them.
image_item image_reader::atmel_word() {
    const char *l = line_.data();
    size_t end = line_len_;
    while (is_space(l[end - 1])) --end;
    uint32_t word_addr = 0, word = 0;
    // The length is tested first, so the digit and colon tests stay within the eleven characters
    // of this line.
    if (end != atmel_record_max || !hex_at(l, 0, 6, word_addr) || l[6] != ':' ||
        !hex_at(l, 7, 4, word))
        return refuse_line("not six hex digits, a colon and four hex digits");
    // The low byte goes to the even address: "000010:1234" gives 0x34 at byte address 0x20 and
    // 0x12 at 0x21.
    data_[0] = static_cast<uint8_t>(word & 0xFF);
    data_[1] = static_cast<uint8_t>(word >> 8);
    data_addr_ = word_addr * 2;
    data_count_ = 2;
    data_pos_ = 0;
    // Hands out the first byte now; the second waits in data_ for the following call.
    return next();
}

// HEX: one record per line, checksum included. Returns the end event (not
// over) when the record holds nothing to hand out and reading goes on.
image_item image_reader::hex_record() {
    const char *l = line_.data();
    size_t end = line_len_;
    while (is_space(l[end - 1])) --end;
    uint32_t length = 0, address = 0, type = 0;
    // Nine characters hold the colon, length, address and type; the length test comes first so
    // that no field is read from past the line's end.
    if (end < 9 || l[0] != ':' || !hex_at(l, 1, 2, length) || !hex_at(l, 3, 4, address) ||
        !hex_at(l, 7, 2, type))
        return refuse_line("record header incomplete");
    const bool extended = type == 0x02 || type == 0x04;
    // An extended address record is announced before it is looked at.
    auto after_note = [&](image_item refusal) {
        // Parks the refusal and returns the note in its place, so the caller sees "Extended
        // address" first and gets the refusal from the following next().
        pending_ = std::move(refusal);
        has_pending_ = true;
        return note("Extended address\n");
    };
    // From here on an extended record has exactly two data bytes, which the base calculation below
    // takes from data_[0] and data_[1].
    if (extended && length != 2)
        return after_note(refuse("", path_ + ": line " + std::to_string(line_number_) +
                                         ": extended address record of length " +
                                         std::to_string(length) + ", not 2\n"));
    if (type == 0x00 && length == 0) return refuse_line("data record of length 0");

    // Index of the checksum's first digit. With a length of 16 it is 9 + 32 = 41, so the line
    // needs 43 characters.
    const size_t data_end = 9 + 2 * length;
    // Holds the first fault found. Each later check runs only while it is empty, and so can count
    // on the earlier ones, such as the data digits being present and valid.
    std::string what;
    for (size_t pos = 9; pos < data_end && what.empty(); ++pos) {
        if (pos >= end)
            what = "data shorter than the record length";
        else if (hex_digit(l[pos]) < 0)
            what = "data digit not hexadecimal";
    }
    if (what.empty() && end < data_end + 2) what = "checksum missing";
    if (what.empty() && (hex_digit(l[data_end]) < 0 || hex_digit(l[data_end + 1]) < 0))
        what = "checksum digit not hexadecimal";
    // For ":0200000001020304F2" ten digits follow the header: five bytes, less the checksum, make
    // 4 data bytes against a length byte of 2.
    if (what.empty() && end > data_end + 2) {
        // All digits: the length byte does not match the line.
        if (all_hex(l, 9, end) && (end - 9) % 2 == 0)
            what = "the line holds " + std::to_string((end - 9) / 2 - 1) +
                   " data bytes, its length byte says " + std::to_string(length);
        else
            what = "text after the checksum";
    }
    if (what.empty()) {
        uint32_t sum = length + (address >> 8) + (address & 0xFF) + type, byte = 0, given = 0;
        for (uint32_t i = 0; i < length; ++i) {
            hex_at(l, 9 + 2 * i, 2, byte);
            // Bytes are stored before the checksum is known, but data_count_ is raised only after
            // it matches, so a bad record hands out nothing.
            data_[i] = static_cast<uint8_t>(byte);
            sum += byte;
        }
        hex_at(l, data_end, 2, given);
        // The two's complement of the sum's low byte. ":0400000001020304F2" adds up to 4 + 1 + 2 +
        // 3 + 4 = 0x0E and needs 0x100 - 0x0E = 0xF2. The outer mask turns 0x100 into 0 when the
        // low byte is 0.
        const uint32_t needed = (0x100 - (sum & 0xFF)) & 0xFF;
        if (given != needed) {
            char text[64];
            snprintf(text, sizeof text, "checksum is 0x%02X, the record needs 0x%02X", given,
                     needed);
            what = text;
        }
    }
    if (!what.empty()) return extended ? after_note(refuse_line(what)) : refuse_line(what);

    switch (type) {
    case 0x00:
        // The sum is not wrapped at 64 KiB: with base 0, a record of two bytes at 0xFFFF continues
        // at 0x10000.
        data_addr_ = base_ + address;
        data_count_ = length;
        data_pos_ = 0;
        return next();
    case 0x01:
        end_record_ = true;
        // Lines after the end record are not read; the caller gets this note, then the end event.
        // A file without an end record also ends normally through finish(), but leaves end_record_
        // unset.
        over_ = true;
        final_ = image_event::end;
        return note("EndRec\n");
    case 0x02:
    case 0x04: {
        const uint32_t value = static_cast<uint32_t>(data_[0] << 8 | data_[1]);
        // Type 02 counts in 16-byte paragraphs and type 04 in 64 KiB steps, so 0x1000 and 0x0001
        // both give 0x10000.
        uint32_t base = type == 0x02 ? value << 4 : value << 16;
        // avr-objcopy writes an EEPROM section at the address avr-gcc gave it,
        // and after the flash, with the fuses, when it is not told to leave
        // them out: then only the memory read for is programmed.
        space_ = avr_space::memory;
        // Read for the EEPROM, an offset inside its size is accepted at once; read for flash, the
        // section must follow data already handed out. Value 0x0081 gives 0x810000, which becomes
        // base 0 in the eeprom space. If the test fails, the full address usually meets the size
        // check below and is refused.
        if (base >= eeprom_space && base < eeprom_space_end &&
            (target_.eeprom ? base - eeprom_space < target_.size : data_seen_)) {
            space_ = avr_space::eeprom;
            base -= eeprom_space;
        } else if (base >= eeprom_space_end && base < avr_spaces_end && data_seen_) {
            // space_ stays in force for the data records that follow, until another extended
            // address record resets it.
            space_ = avr_space::other;
            base &= 0xFFFF;
        }
        // For a 128 KiB flash, 0x10000 passes and 0x20000 is refused. Base 0 passes for a memory
        // of any size.
        if (base != 0 && base >= target_.size)
            return after_note(refuse("Not equal 0\n",
                                     path_ + ": line " + std::to_string(line_number_) +
                                         ": extended address " + hex_number(base) +
                                         " lies beyond the " + std::to_string(target_.size) +
                                         "-byte " + (target_.eeprom ? "EEPROM" : "flash") + "\n"));
        // Stored only after every check, so a refused record leaves the earlier base in place.
        base_ = base;
        return note("Extended address\n");
    }
    case 0x03:
    case 0x05:
        // Start addresses mean nothing to a programmer.
        return image_item{};
    default: {
        char text[40], what[40];
        snprintf(text, sizeof text, "unknown record type-0x%02X\n", type);
        snprintf(what, sizeof what, ": unknown record type 0x%02X\n", type);
        return refuse(text, path_ + ": line " + std::to_string(line_number_) + what);
    }
    }
}

// On false, read_errno_ tells the causes apart: nonzero for a failed seek or read, otherwise
// unchanged when the file is merely too short. The file position moves without regard to buf_, so
// elf_byte() must seek and empty the buffer before it uses them.
bool image_reader::elf_read(uint32_t offset, unsigned char *to, uint32_t size) {
    errno = 0;
    if (fseek(fp_, static_cast<long>(offset), SEEK_SET) != 0) {
        read_errno_ = errno ? errno : EIO;
        return false;
    }
    if (fread(to, 1, size, fp_) == size) return true;
    if (ferror(fp_)) read_errno_ = errno ? errno : EIO;
    return false;
}

// The loadable segments that hold bytes for the target memory, in address
// order, checked against the file and each other.
bool image_reader::elf_segments() {
    auto bad = [&](const std::string &what) {
        const std::string line = path_ + ": " + what + "\n";
        // The refusal is parked rather than returned, since this method answers with a bool;
        // elf_byte() then calls next(), which delivers it.
        pending_ = refuse(line, line);
        has_pending_ = true;
        return false;
    };
    auto read_failed = [&](const char *what) {
        return bad(read_errno_ ? std::string("cannot be read (") + strerror(read_errno_) + ")"
                               : std::string(what));
    };
    unsigned char h[elf_header_size];
    if (!elf_read(0, h, elf_header_size)) return read_failed("ELF header cut short");
    const std::string not_avr = "not a 32-bit little-endian AVR executable (";
    if (h[4] != 1)
        return bad(not_avr + (h[4] == 2 ? "64-bit" : "class " + std::to_string(h[4])) + ")");
    if (h[5] != 1)
        return bad(not_avr + (h[5] == 2 ? "big-endian" : "data encoding " + std::to_string(h[5])) +
                   ")");
    if (le16(h + 16) != elf_exec)
        return bad(not_avr + "type " + std::to_string(le16(h + 16)) + ", not an executable)");
    if (le16(h + 18) != elf_machine_avr)
        return bad(not_avr + "machine " + std::to_string(le16(h + 18)) + ", not AVR's 83)");
    // Entries longer than 32 bytes are accepted: the loop steps by phentsize and reads only the
    // first 32 bytes of each.
    const uint32_t phoff = le32(h + 28), phentsize = le16(h + 42), phnum = le16(h + 44);
    if (phnum > 0 && phentsize < elf_program_header_size)
        return bad("program header entries of " + std::to_string(phentsize) + " bytes, not 32");

    errno = 0;
    long file_size = -1;
    if (fseek(fp_, 0, SEEK_END) == 0) file_size = ftell(fp_);
    if (file_size < 0) {
        read_errno_ = errno ? errno : EIO;
        return read_failed("");
    }
    const uint64_t size = static_cast<uint64_t>(file_size);
    // Worked out in 64 bits so that large header values cannot wrap around and pass as small ones.
    if (phoff + uint64_t{phnum} * phentsize > size)
        return bad("program headers lie outside the file");

    elf_arch_ = le32(h + 36) & elf_arch_mask;
    // Only gathers information: a note that is absent or malformed does not refuse the image.
    elf_device_note(h, size);

    const uint32_t from = target_.eeprom ? eeprom_space : 0;
    const uint32_t to = target_.eeprom ? eeprom_space_end : data_space;
    for (uint32_t i = 0; i < phnum; ++i) {
        unsigned char p[elf_program_header_size];
        if (!elf_read(phoff + i * phentsize, p, elf_program_header_size))
            return read_failed("program headers lie outside the file");
        // The physical address says where a segment is stored. Initialised data runs in RAM but is
        // stored in flash, so its bytes count as flash here.
        const uint32_t offset = le32(p + 4), paddr = le32(p + 12), filesz = le32(p + 16);
        // Only what the file holds is loaded: .bss and the like have no bytes.
        if (le32(p) != elf_load || filesz == 0) continue;
        // Comes before the address test, so a segment reaching past the end of the file refuses
        // the image even if it belongs to another memory.
        if (uint64_t{offset} + filesz > size)
            return bad("segment " + std::to_string(i) + " lies outside the file");
        if (paddr < from || paddr >= to) continue;
        if (uint64_t{paddr} + filesz > to)
            return bad("segment " + std::to_string(i) + " at " + hex_number(paddr) + " of " +
                       std::to_string(filesz) + " bytes runs past " + hex_number(to));
        // Addresses become relative to the target memory: 0x810010 is stored as 0x10 when reading
        // for the EEPROM. The index is kept for messages, as sorting changes the order.
        segments_.push_back({paddr - from, offset, filesz, i});
    }
    std::sort(segments_.begin(), segments_.end(),
              [](const segment &a, const segment &b) { return a.addr < b.addr; });
    // After sorting, comparing neighbours is enough to find any overlap. Segments that touch are
    // fine: 0x100 bytes at 0 may be followed by one at 0x100.
    for (size_t i = 1; i < segments_.size(); ++i)
        if (segments_[i - 1].addr + segments_[i - 1].size > segments_[i].addr)
            return bad("segments " + std::to_string(segments_[i - 1].number) + " and " +
                       std::to_string(segments_[i].number) + " overlap");
    return true;
}

// avr-gcc's device note: owner "AVR", type 1, whose description holds six
// sizes and addresses, a table of string offsets (its length first) and the
// strings, the first of them the device's name. A note that is not of this
// shape names no device.
void image_reader::elf_device_note(const unsigned char *h, uint64_t file_size) {
    const uint32_t shoff = le32(h + 32), shentsize = le16(h + 46), shnum = le16(h + 48);
    if (shoff == 0 || shentsize < elf_section_header_size ||
        shoff + uint64_t{shnum} * shentsize > file_size)
        return;
    for (uint32_t i = 0; i < shnum; ++i) {
        unsigned char sh[elf_section_header_size];
        if (!elf_read(shoff + i * shentsize, sh, elf_section_header_size)) return;
        const uint32_t offset = le32(sh + 16), size = le32(sh + 20);
        if (le32(sh + 4) != elf_note || size < 12 || size > elf_note_max ||
            offset + uint64_t{size} > file_size)
            continue;
        unsigned char note[elf_note_max];
        if (!elf_read(offset, note, size)) return;
        const uint32_t namesz = le32(note), descsz = le32(note + 4);
        // The owner name is padded to a multiple of four, so a name size of 4 puts the description
        // at byte 16 of the note.
        const uint32_t desc = 12 + ((namesz + 3) & ~3u);
        if (namesz != 4 || memcmp(note + 12, "AVR", 4) != 0 || le32(note + 8) != 1 ||
            descsz > size - std::min(size, desc) || descsz < 32)
            continue;
        const unsigned char *d = note + desc;
        const uint32_t table = le32(d + 24);
        // At least 8 bytes for the length and one offset, and no more than what the description
        // holds after its first 24 bytes.
        if (table < 8 || table > descsz - 24) continue;
        // The strings start right after the table, and the first offset counts from there: a table
        // of 12 bytes and an offset of 1 give 24 + 12 + 1 = 37.
        const uint32_t name = 24 + table + le32(d + 28);
        if (name >= descsz) continue;
        const char *text = reinterpret_cast<const char *>(d + name);
        // Stops at the end of the description when the name has no terminating NUL.
        elf_device_.assign(text, strnlen(text, descsz - name));
        return;
    }
}

image_item image_reader::elf_byte() {
    if (!elf_started_) {
        // The headers are read on the first request for a byte, not in open(). The flag is set
        // beforehand so that this happens once, whether or not they are accepted.
        elf_started_ = true;
        if (!elf_segments()) return next();
    }
    for (; segment_ < segments_.size(); ++segment_, segment_pos_ = 0) {
        const segment &s = segments_[segment_];
        if (segment_pos_ == s.size) continue;
        if (segment_pos_ == 0) {
            errno = 0;
            if (fseek(fp_, static_cast<long>(s.offset), SEEK_SET) != 0)
                read_errno_ = errno ? errno : EIO;
            // The buffer still holds bytes from elsewhere in the file and is thrown away. eof_ is
            // cleared because an earlier segment may have read to the file's end, which would stop
            // fill(). After a failed seek it is set instead, so the refusal below reports that
            // error.
            buf_pos_ = buf_len_ = 0;
            eof_ = read_errno_ != 0;
        }
        // The bounds were checked against the file's size earlier, so running out here without a
        // read error means the file has become shorter since.
        if (buf_pos_ == buf_len_ && !fill()) {
            const std::string what =
                read_errno_ ? std::string("cannot be read (") + strerror(read_errno_) + ")"
                            : "segment " + std::to_string(s.number) + " lies outside the file";
            const std::string line = path_ + ": " + what + "\n";
            return refuse(line, line);
        }
        image_item item;
        item.event = image_event::pair;
        item.addr = s.addr + segment_pos_++;
        item.value = static_cast<uint8_t>(buf_[buf_pos_++]);
        return item;
    }
    // Also reached at once when no segment belongs to the target memory: the image then ends
    // without a single byte.
    return finish();
}

// Raw: byte n of the file is the byte at address n, as far as the memory
// reaches; a longer file is refused, so that /dev/zero ends too.
image_item image_reader::raw_byte() {
    // Asking for more data before testing the size lets a file that exactly fills the memory end
    // normally; for 512 bytes of EEPROM it is the 513th byte that is refused.
    if (buf_pos_ == buf_len_ && !fill()) {
        if (!read_errno_) return finish();
        const std::string line = path_ + ": cannot be read (" + strerror(read_errno_) + ")\n";
        return refuse(line, line);
    }
    if (raw_addr_ >= target_.size) {
        const std::string line = path_ + ": more bytes than the " + std::to_string(target_.size) +
                                 "-byte " + (target_.eeprom ? "EEPROM" : "flash") + "\n";
        return refuse(line, line);
    }
    image_item item;
    item.event = image_event::pair;
    item.addr = raw_addr_++;
    item.value = static_cast<uint8_t>(buf_[buf_pos_++]);
    return item;
}

// Reads the image to its end with a reader of its own, so a stream the caller has open is not
// moved. Bytes and notes are dropped; the result is empty for an image that can be read through,
// otherwise the error of open() or the fault that names the file.
std::string check_image(const std::string &path, image_target target) {
    image_reader image(path, target);
    std::string failed = image.open();
    if (!failed.empty()) return failed;
    for (;;) {
        const image_item item = image.next();
        if (item.event == image_event::end) return "";
        if (item.event == image_event::refused) return image.fault();
    }
}

// The image reader (Intel HEX and ATMEL .a90 files, one line at a time) and
// the ATMEL line writer used by the flash dump.
#include "image/image_file.h"

#include <cstdlib>

#include "core/status.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads up to max_digits hex digits at pos; false when there is none.
bool read_hex(const std::string &s, size_t &pos, int max_digits, uint32_t &value) {
    value = 0;
    int n = 0;
    for (; n < max_digits && pos < s.size(); ++n, ++pos) {
        int d = hex_digit(s[pos]);
        if (d < 0) break;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return n > 0;
}

// Exactly `digits` hex digits at pos.
bool fixed_hex(const std::string &s, size_t pos, int digits, uint32_t &value) {
    if (pos + digits > s.size()) return false;
    size_t p = pos;
    return read_hex(s, p, digits, value) && p == pos + digits;
}

void skip_space(const std::string &s, size_t &pos) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
}

bool blank(const std::string &s) {
    size_t pos = 0;
    skip_space(s, pos);
    return pos == s.size();
}

// The extension is what follows the first dot of the path, after white space,
// up to the next white space; empty when nothing stands before the first dot.
std::string extension_of(const std::string &path) {
    size_t dot = path.find('.');
    if (dot == 0 || dot == std::string::npos) return "";
    size_t begin = dot + 1;
    skip_space(path, begin);
    size_t end = begin;
    while (end < path.size() && !is_space(path[end])) ++end;
    return path.substr(begin, end - begin);
}

// The writer's word in progress: one for the whole run.
int32_t pending_low = 0;
uint32_t pending_addr = 0;

} // namespace

image_file::image_file(const std::string &path) : path_(path), ext_(extension_of(path)) {
    if (ext_ == "a90") {
        printf("Filetype ATMEL\n");
    } else {
        file_type_ = HEX;
        printf("Filetype HEX\n");
    }
    fp_ = fopen(path_.c_str(), "rb");
    if (!fp_) {
        throw run_error{exit_failure, "main: Err opening in_file: " + path_ + "\n"};
    }
}

image_file::~image_file() {
    if (fp_) fclose(fp_);
}

// Byte by byte, so that a NUL inside a line is kept and refused like any
// other stray character.
bool image_file::read_line() {
    line_.clear();
    int c = getc(fp_);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = getc(fp_)) line_ += static_cast<char>(c);
    ++line_number_;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return true;
}

bool image_file::refuse(const char *what) {
    printf("Line %ld: %s\n", line_number_, what);
    return refuse();
}

bool image_file::refuse() {
    refused_ = true;
    return finish();
}

bool image_file::finish() {
    ended_ = true;
    return false;
}

int image_file::next_byte(uint32_t &addr, int &byte) {
    if (ended_) return 0;
    if (bytes_left_ == 0 && !(file_type_ == ATMEL ? next_word() : next_record())) return 0;
    if (file_type_ == ATMEL) {
        bool low = bytes_left_ == 2;
        addr = low ? addr_ : addr_ + 1;
        byte = static_cast<int>(low ? word_ & 0xFF : word_ >> 8 & 0xFF);
    } else {
        addr = addr_++;
        byte = hex_digit(line_[data_pos_]) << 4 | hex_digit(line_[data_pos_ + 1]);
        data_pos_ += 2;
    }
    --bytes_left_;
    return -1;
}

// ATMEL: a word address of up to 6 digits, one separator of any kind, and a
// word of up to 4 digits; the rest of the line is not looked at.
bool image_file::next_word() {
    for (;;) {
        if (!read_line()) return finish();
        if (blank(line_)) continue;
        size_t pos = 0;
        uint32_t word_addr = 0;
        skip_space(line_, pos);
        bool ok = read_hex(line_, pos, 6, word_addr) && pos < line_.size();
        if (ok) {
            ++pos;
            skip_space(line_, pos);
            ok = read_hex(line_, pos, 4, word_);
        }
        if (!ok) return refuse("word address or word missing");
        addr_ = word_addr * 2;
        bytes_left_ = 2;
        return true;
    }
}

// HEX: reads records until one holds data to hand out.
bool image_file::next_record() {
    for (;;) {
        if (!read_line()) return finish();
        if (blank(line_)) continue;
        uint32_t length = 0, address = 0, type = 0;
        if (line_[0] != ':' || !fixed_hex(line_, 1, 2, length) ||
            !fixed_hex(line_, 3, 4, address) || !fixed_hex(line_, 7, 2, type))
            return refuse("record header incomplete");
        data_pos_ = 9;
        switch (type) {
        case 0x00:
            if (length == 0) return refuse("data record of length 0");
            if (!data_complete(length)) return false;
            bytes_left_ = static_cast<int32_t>(length);
            addr_ = address;
            return true;
        case 0x01:
            printf("EndRec\n");
            return finish();
        case 0x02:
        case 0x04: {
            // Only the first 64 KiB can be addressed: any base but 0 is refused.
            printf("Extended address\n");
            uint32_t base = 0;
            if (length != 2) return refuse();
            if (!data_complete(length)) return false;
            fixed_hex(line_, data_pos_, 4, base);
            if (base != 0) {
                printf("Not equal 0\n");
                return refuse();
            }
            break;
        }
        case 0x03:
        case 0x05:
            // Start addresses mean nothing to a programmer.
            break;
        default:
            printf("unknown record type-0x%02X\n", type);
            return refuse();
        }
    }
}

// The record's data digits, all of them hexadecimal, are on the line.
bool image_file::data_complete(uint32_t length) {
    for (size_t pos = data_pos_; pos < data_pos_ + 2 * length; ++pos) {
        if (pos >= line_.size()) return refuse("data shorter than the record length");
        if (hex_digit(line_[pos]) < 0) return refuse("data digit not hexadecimal");
    }
    return true;
}

int put_image_byte(FILE *out, uint32_t addr, int value, int) {
    if ((addr & 1) == 0) {
        pending_addr = addr;
        pending_low = value;
        return -1;
    }
    if (addr != pending_addr + 1) {
        printf("addr Err\n");
        return 1;
    }
    unsigned word = static_cast<unsigned>((value << 8 & 0xFF00) | pending_low);
    if (fprintf(out, "%06lx:%04x\r\n", static_cast<unsigned long>(addr >> 1), word) < 0) return 0;
    return -1;
}

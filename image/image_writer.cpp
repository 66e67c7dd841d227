// Read-out files: ATMEL lines (a six-digit word address, a colon and the
// four-digit word), Intel HEX records, or the bytes as they are.
#include "image/image_writer.h"

image_format read_out_format(const std::string &path, image_format otherwise) {
    const std::string ext = name_extension(path);
    if (ext == "hex") return image_format::hex;
    if (ext == "bin") return image_format::raw;
    if (ext == "a90") return image_format::atmel;
    return otherwise;
}

int image_writer::put(FILE *out, uint32_t addr, int value) {
    if (format_ == image_format::raw) return fputc(value, out) == EOF ? 0 : -1;
    if (format_ == image_format::hex) {
        if (count_ == sizeof record_ || (count_ && addr != start_ + count_) ||
            (count_ && addr >> 16 != start_ >> 16))
            if (!flush_hex(out)) return 0;
        if (count_ == 0) start_ = addr;
        record_[count_++] = static_cast<uint8_t>(value);
        return -1;
    }
    if ((addr & 1) == 0) {
        addr_ = addr;
        low_ = value;
        return -1;
    }
    if (addr != addr_ + 1) {
        printf("addr Err\n");
        return 1;
    }
    unsigned word = static_cast<unsigned>((value << 8 & 0xFF00) | low_);
    if (fprintf(out, "%06lx:%04x\r\n", static_cast<unsigned long>(addr >> 1), word) < 0) return 0;
    return -1;
}

bool image_writer::finish(FILE *out) {
    if (format_ != image_format::hex) return true;
    return flush_hex(out) && hex_record(out, 0x01, 0, nullptr, 0);
}

// The checksum makes the sum of every byte of the record 0 modulo 256.
bool image_writer::hex_record(FILE *out, uint8_t type, uint16_t addr, const uint8_t *data,
                              unsigned size) {
    unsigned sum = size + (addr >> 8) + (addr & 0xFF) + type;
    if (fprintf(out, ":%02X%04X%02X", size, addr, type) < 0) return false;
    for (unsigned i = 0; i < size; ++i) {
        sum += data[i];
        if (fprintf(out, "%02X", data[i]) < 0) return false;
    }
    return fprintf(out, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF) >= 0;
}

bool image_writer::flush_hex(FILE *out) {
    if (count_ == 0) return true;
    const uint32_t upper = start_ >> 16;
    // Above 64 KiB the records need the upper address bits announced; a file
    // within 64 KiB carries none, as avr-objcopy writes it.
    if (upper != upper_ && (upper != 0 || upper_ != 0x10000)) {
        const uint8_t bits[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        if (!hex_record(out, 0x04, 0, bits, 2)) return false;
    }
    upper_ = upper;
    const bool ok = hex_record(out, 0x00, static_cast<uint16_t>(start_), record_, count_);
    count_ = 0;
    return ok;
}

// The chip file: a chip kept between runs as text, held under an exclusive
// lock by the one process using it and replaced atomically when saved.
//
// Format: the line "tolmeko-sim chip 1", then key=value lines (chip, fuse-low,
// fuse-high, fuse-ext, lock, then the set faults as tolmeko-sim set names
// them), "flash N" and N/32 lines of 64 hex digits, "eeprom N" and its lines,
// and last "check XXXXXXXX", the FNV-1a hash of everything before that line.
#pragma once
#include "sim/chip.h"

#include <string>

namespace sim {

std::string format_chip(const chip &c);
// False with a reason when the text is truncated or corrupt.
bool parse_chip(const std::string &text, chip &out, std::string &error);

class chip_file {
  public:
    enum class result { ok, in_use, failed };

    chip_file() = default;
    chip_file(const chip_file &) = delete;
    chip_file &operator=(const chip_file &) = delete;
    ~chip_file() { release(); }

    // Locks path and reads it into c. A missing file is created holding
    // fresh_chip(*missing) when missing is given. With parse false the content
    // is not read (the caller replaces it). error says why on failure.
    result open(const std::string &path, chip &c, const model *missing, std::string &error,
                bool parse = true);
    // Atomic: a temporary file beside it, flushed to disk, renamed over it.
    bool save(const chip &c, std::string &error);
    void release();
    const std::string &path() const { return path_; }

  private:
    std::string path_;
#ifdef _WIN32
    void *lock_ = nullptr; // handle of path.lock
#else
    int fd_ = -1;
#endif
};

} // namespace sim

// Reading, writing and locking chip files.
#include "sim/chip_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sim {

namespace {
// Turns a simulated chip into checksummed text and back, and keeps that text on disk under a lock.
// format_chip writes the settings, both memories and a closing hash; parse_chip checks the hash
// first, then rebuilds the chip from its model and applies the lines in the same order.
// chip_file::open takes the lock before it reads, save swaps in a complete new file while the lock
// is held, and release drops the lock. Windows locks a companion file, while the other branch
// locks the chip file itself and so has to handle that file being replaced. Error texts are
// sentence endings, so a caller can put the file's name in front.
constexpr const char *header = "tolmeko-sim chip 1";

// 32-bit FNV-1a over the first n bytes of s; n lets parse_chip hash the part before the check line
// without copying it. The cast to uint8_t matters where char is signed: a byte of 0x80 or more
// would otherwise be sign-extended and flip the upper bits of h. The multiplication is meant to
// wrap modulo 2^32.
uint32_t fnv1a(const std::string &s, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(s[i])) * 16777619u;
    return h;
}

// Writes the heading with the byte count, then 32 bytes a line. The byte 0xE1 becomes digits[14]
// and digits[1], "E1". The last line ends after the last byte even when it is short, and an empty
// memory gives the heading alone. undump expects exactly this layout, so the two must change
// together.
void dump(std::string &out, const char *name, const std::vector<uint8_t> &mem) {
    static const char digits[] = "0123456789ABCDEF";
    out += name;
    out += ' ' + std::to_string(mem.size()) + '\n';
    for (size_t i = 0; i < mem.size(); ++i) {
        out += digits[mem[i] >> 4];
        out += digits[mem[i] & 15];
        if (i % 32 == 31 || i + 1 == mem.size()) out += '\n';
    }
}

// Accepts capitals only, as dump writes them; a lower-case digit gives -1 and the file is refused.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads back what dump wrote. The caller must have sized mem for the chip's model already: the
// heading has to name that very size, and mem is filled in place without being resized. On failure
// mem may be partly overwritten, so parse_chip works on a chip of its own.
bool undump(std::istream &in, const char *name, std::vector<uint8_t> &mem, std::string &error) {
    std::string line;
    if (!std::getline(in, line) || line != name + (' ' + std::to_string(mem.size()))) {
        error = std::string("no ") + name + " section of the chip's size";
        return false;
    }
    for (size_t at = 0; at < mem.size();) {
        // Bytes expected on this line: 32, or what is left at the end. With 40 bytes in all, the
        // lines hold 32 and 8 bytes, so 64 and 16 digits.
        size_t n = std::min<size_t>(32, mem.size() - at);
        if (!std::getline(in, line) || line.size() != n * 2) {
            error = std::string(name) + " data cut short";
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            int hi = hex_digit(line[2 * i]), lo = hex_digit(line[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                error = std::string("bad hex in ") + name + " data";
                return false;
            }
            mem[at++] = static_cast<uint8_t>(hi << 4 | lo);
        }
    }
    return true;
}
} // namespace

std::string format_chip(const chip &c) {
    std::string out = std::string(header) + '\n';
    out += "chip=" + std::string(c.type->name) + '\n';
    out += "fuse-low=" + hex_byte(c.fuse_low) + '\n';
    out += "fuse-high=" + hex_byte(c.fuse_high) + '\n';
    out += "fuse-ext=" + hex_byte(c.fuse_ext) + '\n';
    out += "lock=" + hex_byte(c.lock) + '\n';
    // These lines go back through set_value when the file is read, so a name or value that
    // fault_values gives must be one set_value takes.
    for (const auto &[k, v] : fault_values(c)) out += k + '=' + v + '\n';
    dump(out, "flash", c.flash);
    dump(out, "eeprom", c.eeprom);
    char check[32];
    // The hash covers all text up to here, with the newline before the check line, which is the
    // same range parse_chip hashes as text[0, tail).
    std::snprintf(check, sizeof check, "check %08X\n", fnv1a(out, out.size()));
    return out + check;
}

// Builds the result in a local chip and moves it into out as the last step, so out is unchanged on
// each failure.
bool parse_chip(const std::string &text, chip &out, std::string &error) {
    // The last "check " counts, and it must start a line, so the same letters inside another line
    // do not pass for the check line.
    size_t tail = text.rfind("check ");
    if (tail == std::string::npos || (tail && text[tail - 1] != '\n')) {
        error = "truncated (no check line)";
        return false;
    }
    unsigned long sum = 0;
    char extra = 0;
    // The check line is exactly 15 characters: 6 for "check ", 8 digits and the newline. Comparing
    // tail + 15 with the size refuses both a shorter number and text after the line; a file that
    // lost just its final newline counts as truncated.
    if (std::sscanf(text.c_str() + tail, "check %8lx%c", &sum, &extra) != 2 || extra != '\n' ||
        tail + 15 != text.size()) {
        error = "truncated (bad check line)";
        return false;
    }
    if (sum != fnv1a(text, tail)) {
        error = "corrupt (check does not match)";
        return false;
    }
    std::istringstream in(text.substr(0, tail));
    std::string line;
    if (!std::getline(in, line) || line != header) {
        error = "not a chip file of this version";
        return false;
    }
    // The chip line has to come before the settings, because the model decides how large the
    // memories are that undump fills.
    if (!std::getline(in, line) || line.rfind("chip=", 0) != 0 || !find_model(line.substr(5))) {
        error = "no known chip line";
        return false;
    }
    chip c = fresh_chip(*find_model(line.substr(5)));
    // mark remembers where the next line starts. The loop finds the end of the settings only by
    // reading a line without '=', normally the flash heading, and undump needs that line again.
    std::streampos mark = in.tellg();
    while (std::getline(in, line) && line.find('=') != std::string::npos) {
        size_t eq = line.find('=');
        if (!set_value(c, line.substr(0, eq), line.substr(eq + 1), error)) return false;
        mark = in.tellg();
    }
    // A getline that ran out of text leaves failbit set, and seekg does nothing while it is;
    // clearing first makes the step back to mark work.
    in.clear();
    in.seekg(mark);
    if (!undump(in, "flash", c.flash, error) || !undump(in, "eeprom", c.eeprom, error))
        return false;
    if (std::getline(in, line)) {
        error = "unexpected text after the EEPROM";
        return false;
    }
    out = std::move(c);
    return true;
}

#ifdef _WIN32

namespace {
// Binary mode keeps line ends as they are in the file, which the hash and the 15-character check
// line depend on. missing is set only when the file does not exist, so open can tell that from
// other failures.
bool read_all(const std::string &path, std::string &text, bool &missing) {
    FILE *f = std::fopen(path.c_str(), "rb");
    missing = !f && errno == ENOENT;
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}
} // namespace

// Locks path + ".lock" rather than the chip file, so the lock stays in place when save replaces
// that file. With parse false, c is left alone. When the chip file does not exist and missing is
// given, c gets the fresh chip but nothing reaches the disk until save.
chip_file::result chip_file::open(const std::string &path, chip &c, const model *missing,
                                  std::string &error, bool parse) {
    release();
    // The sharing flags let a second run open the lock file too, so that it gets as far as
    // LockFileEx and can report the file as in use.
    HANDLE h = CreateFileA((path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot be locked";
        return result::failed;
    }
    OVERLAPPED o{};
    // Locks one byte without waiting. Windows allows a range past the end of a file, so the lock
    // file can stay empty.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) {
        CloseHandle(h);
        error = "is in use by another run";
        return result::in_use;
    }
    // Stored before reading, so that release gives the lock back on the failures below.
    lock_ = h;
    path_ = path;
    std::string text;
    bool absent = false;
    if (!parse) return result::ok;
    if (!read_all(path, text, absent)) {
        if (absent && missing) {
            c = fresh_chip(*missing);
            return result::ok;
        }
        error =
            std::string(absent ? "cannot be opened: " : "cannot be read: ") + std::strerror(errno);
        release();
        return result::failed;
    }
    if (!parse_chip(text, c, error)) {
        error = "is " + error;
        release();
        return result::failed;
    }
    return result::ok;
}

bool chip_file::save(const chip &c, std::string &error) {
    std::string text = format_chip(c);
    std::string tmp = path_ + ".tmp" + std::to_string(GetCurrentProcessId());
    HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    bool ok = h != INVALID_HANDLE_VALUE &&
              WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
              done == text.size() && FlushFileBuffers(h);
    // The handle was opened without sharing, so it must be closed before the file can be moved.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok || !MoveFileExA(tmp.c_str(), path_.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(tmp.c_str());
        error = "cannot be written (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

void chip_file::release() {
    if (lock_) CloseHandle(static_cast<HANDLE>(lock_));
    lock_ = nullptr;
}

#else

namespace {
// write may take only part of the text, so this goes on from where it stopped, and a call broken
// off by a signal is repeated. A result of 0 counts as failure, which keeps the loop from spinning
// without progress.
bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The directory save has to flush: "a/b.chip" gives "a", "b.chip" gives "." and "/b.chip" gives
// "/".
std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

chip_file::result chip_file::open(const std::string &path, chip &c, const model *missing,
                                  std::string &error, bool parse) {
    release();
    // The lock is taken on the file itself; a save renames a new, already
    // locked file over it, so a process that locked the old one re-opens.
    for (int tries = 0; tries < 100; ++tries) {
        // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which
        // would hold the lock after release.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && missing) {
                // Nothing to lock yet: create the fresh chip first, without
                // replacing one another process may just have created.
                c = fresh_chip(*missing);
                path_ = path;
                std::string tmp = path + ".new" + std::to_string(getpid());
                int t = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                bool ok = t >= 0 && write_all(t, format_chip(c)) && fsync(t) == 0;
                if (t >= 0) ::close(t);
                // link fails with EEXIST if path has appeared meanwhile, where rename would
                // replace it.
                ok = ok && link(tmp.c_str(), path.c_str()) == 0;
                // Taken before unlink, which may change errno.
                int saved = errno;
                unlink(tmp.c_str());
                // Created here or by another process, the file now exists, and the next turn opens
                // and locks it like any other. EEXIST can also come from a leftover temporary file
                // of the same name; the unlink has just removed it, so the next turn can create
                // it.
                if (ok || saved == EEXIST) continue;
                error = std::string("cannot be created: ") + std::strerror(saved);
                return result::failed;
            }
            error = std::string("cannot be opened: ") + std::strerror(errno);
            return result::failed;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int saved = errno;
            ::close(fd);
            if (saved == EWOULDBLOCK) {
                error = "is in use by another run";
                return result::in_use;
            }
            error = std::string("cannot be locked: ") + std::strerror(saved);
            return result::failed;
        }
        struct stat held, named;
        // Between open and flock another run may have renamed a new file over path, leaving this
        // lock on a file no name leads to. Device and inode must match what path names now;
        // otherwise the next turn starts again.
        if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        if (!parse) {
            fd_ = fd;
            path_ = path;
            return result::ok;
        }
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        if (n < 0) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            ::close(fd);
            return result::failed;
        }
        if (!parse_chip(text, c, error)) {
            error = "is " + error;
            ::close(fd);
            return result::failed;
        }
        fd_ = fd;
        path_ = path;
        return result::ok;
    }
    error = "keeps changing under this run";
    return result::failed;
}

bool chip_file::save(const chip &c, std::string &error) {
    std::string tmp = path_ + ".tmp" + std::to_string(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // The order matters: the new file is locked before the rename, so path does not name an
    // unlocked file at any moment, and flushed before it, so the name does not lead to unwritten
    // data after a crash. Any failure stops the chain before the rename, leaving the old file and
    // its lock in place.
    bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && write_all(fd, format_chip(c)) &&
              fsync(fd) == 0 && rename(tmp.c_str(), path_.c_str()) == 0;
    int saved = errno;
    if (!ok) {
        if (fd >= 0) ::close(fd);
        unlink(tmp.c_str());
        error = std::string("cannot be written: ") + std::strerror(saved);
        return false;
    }
    // The rename is an entry in the directory, so that is flushed as well. This is a best effort:
    // the new file is already in place, and a failure here does not fail the save.
    int dir = ::open(directory_of(path_).c_str(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    // Closing the old descriptor drops the lock on the replaced file. A run that then gets that
    // lock finds in open that the inode differs and opens path again.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd; // keeps the new file locked until release
    return true;
}

// Closing the descriptor gives up the lock. The -1 makes a second call harmless, which open and
// the destructor rely on.
void chip_file::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

#endif

} // namespace sim

// The read-out file, written beside the one named and renamed over it once
// whole.
#include "isp/dump.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "core/status.h"
#include "isp/session.h"

namespace fs = std::filesystem;

namespace {
#ifdef _WIN32
constexpr int open_flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int may_write = 2;
int process_id() {
    return _getpid();
}
bool flush_to_disk(FILE *f) {
    return _commit(_fileno(f)) == 0;
}
#else
constexpr int open_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr int may_write = W_OK;
int process_id() {
    return getpid();
}
bool flush_to_disk(FILE *f) {
    return fsync(fileno(f)) == 0;
}
#endif

bool is_system_path(const fs::path &p) {
    const std::string s = p.generic_string();
    return s.rfind("/dev/", 0) == 0 || s.rfind("/proc/", 0) == 0;
}

// The file a path ends at through its symbolic links, or empty when it is
// written in place: a device, a pipe, a descriptor's name (/dev/stdout), or
// links that do not end.
std::string final_target(const std::string &path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return "";
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (is_system_path(p)) return "";
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) return "";
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return "";
}

FILE *create_new(const std::string &temp, bool &had_file, const std::string &target) {
    struct stat before {};
    had_file = stat(target.c_str(), &before) == 0;
    // A file its owner keeps from being written is not replaced either.
    if (had_file && access(target.c_str(), may_write) != 0) return nullptr;
    int fd = ::open(temp.c_str(), open_flags, 0666);
    // Left by a killed run of a process with the same number.
    if (fd < 0 && errno == EEXIST && remove(temp.c_str()) == 0)
        fd = ::open(temp.c_str(), open_flags, 0666);
    if (fd < 0) return nullptr;
#ifndef _WIN32
    // The read-out takes the place of the old file, with its permissions.
    if (had_file) fchmod(fd, before.st_mode & 07777);
#endif
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        remove(temp.c_str());
    }
    return f;
}
} // namespace

dump_file::dump_file(run_state &run, const char *path) : run_(run), path_(path) {
    target_ = final_target(path_);
    if (target_.empty()) {
        f_ = fopen(path, "wb");
    } else {
        temp_ = target_ + ".tmp" + std::to_string(process_id());
        f_ = create_new(temp_, had_file_, target_);
    }
    created_ = f_ != nullptr;
}

dump_file::~dump_file() {
    if (!created_ || complete_) return;
    if (f_) fclose(f_); // an open file cannot be removed on Windows
    if (temp_.empty()) {
        // Nothing can be taken back from a device or a pipe.
        run_.dump_note = "out_file is incomplete: " + path_ + "\n";
        return;
    }
    remove(temp_.c_str());
    run_.dump_note = had_file_ ? "Incomplete out_file removed; the earlier " + path_ + " is kept\n"
                               : "Incomplete out_file removed: " + path_ + "\n";
}

void dump_file::complete(const char *operation) {
    FILE *f = f_;
    f_ = nullptr;
    bool ok = fflush(f) == 0 && (temp_.empty() || flush_to_disk(f));
    ok = fclose(f) == 0 && ok;
    if (!ok) failed(operation);
    if (!temp_.empty()) {
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        if (ec) failed(operation);
    }
    complete_ = true;
}

checked_reads::checked_reads(run_state &run, read_one read, uint32_t size, uint32_t block,
                             const char *operation)
    : run_(run), read_(read), size_(size), block_(block), operation_(operation) {}

int checked_reads::at(uint32_t addr) {
    if (!run_.read_twice) return read_(run_, addr);
    if (base_ == UINT32_MAX || addr < base_ || addr - base_ >= bytes_.size())
        fill(addr - addr % block_);
    return bytes_[addr - base_];
}

// Five reads of a block that never agree twice in a row: noise that heavy
// leaves no read-out to trust.
constexpr int read_tries = 5;

void checked_reads::fill(uint32_t base) {
    const uint32_t count = std::min(block_, size_ - base);
    auto read_block = [&](std::vector<int> &to) {
        to.resize(count);
        for (uint32_t i = 0; i < count; ++i) to[i] = read_(run_, base + i);
    };
    base_ = base;
    read_block(bytes_);
    for (int tries = 1; tries < read_tries; ++tries) {
        read_block(again_);
        if (again_ == bytes_) return;
        bytes_.swap(again_);
    }
    char range[48];
    snprintf(range, sizeof range, "0x%06X-0x%06X", static_cast<unsigned>(base),
             static_cast<unsigned>(base + count - 1));
    base_ = UINT32_MAX;
    throw run_error{exit_failure, std::string(operation_) + ": bytes " + range +
                                      " read differently " + std::to_string(read_tries) +
                                      " times running; the cable is noisy or loose\n"};
}

void dump_file::failed(const char *operation) {
    throw run_error{exit_failure,
                    std::string(operation) + ": Err writing out_file: " + path_ + "\n"};
}

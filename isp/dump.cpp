// The read-out file that takes itself away when the read-out does not finish.
#include "isp/dump.h"

#include <filesystem>

#include "core/status.h"
#include "isp/session.h"

dump_file::dump_file(run_state &run, const char *path)
    : run_(run), path_(path), f_(fopen(path, "wb")), created_(f_ != nullptr) {}

// Only a regular file is taken away: a read-out into a device or a pipe
// leaves nothing behind that could look whole, and removing it would do harm.
dump_file::~dump_file() {
    if (!created_ || complete_) return;
    if (f_) fclose(f_); // an open file cannot be removed on Windows
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_, ec) && remove(path_.c_str()) == 0)
        run_.dump_note = "Incomplete out_file removed: " + path_ + "\n";
    else
        run_.dump_note = "out_file is incomplete: " + path_ + "\n";
}

void dump_file::complete(const char *operation) {
    FILE *f = f_;
    f_ = nullptr;
    if (fclose(f) != 0) failed(operation);
    complete_ = true;
}

void dump_file::failed(const char *operation) {
    throw run_error{exit_failure,
                    std::string(operation) + ": Err writing out_file: " + path_ + "\n"};
}

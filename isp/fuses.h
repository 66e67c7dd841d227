// Fuse and lock bytes: each write read back for the bits the part implements.
#pragma once
#include <cstdint>
#include <optional>

#include "core/status.h"

struct run_state;

// Why a command cannot run on the run's part, judged before anything is
// sent; nothing when it can. The write procedures refuse the same way.
std::optional<run_error> lock_write_refusal(const run_state &run);
std::optional<run_error> lock_read_refusal(const run_state &run);
// Also the lock-out guard, for the current part and the detected one.
std::optional<run_error> fuse_write_refusal(const run_state &run, uint32_t number, uint32_t value);
std::optional<run_error> fuse_read_refusal(const run_state &run);

// A write that does not read back prints the line naming the bits that did
// not take and marks the run as not verified.
void write_lock(run_state &run, uint32_t value);
int read_lock(run_state &run);
void write_fuse(run_state &run, uint32_t number, uint32_t value);
int read_fuse(run_state &run, uint32_t number);

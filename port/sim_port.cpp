// TOLMEKO_PORT=sim[:FILE]: the port backend over the simulated cable and chip.
#include "port/backend_table.h"

#include "sim/board.h"
#include "sim/chip_file.h"

namespace {
// Passes register accesses, clock readings and waits to a simulated board instead of hardware.
// open_sim_port prepares a chip, lets a chip file open over it if one is named, and moves it into
// the board; close later saves the board's state back to that file.
struct sim_port : port_backend {
    sim::chip_file file;
    std::unique_ptr<sim::board> chip_board;
    std::string trace_path;
    bool open = true;

    const char *name() const override { return "simulator"; }
    bool write(port_reg reg, uint8_t value, int &) override {
        // Registers lie at consecutive addresses from sim::data_port, so control_reg goes to
        // data_port + 2.
        chip_board->write(static_cast<uint16_t>(sim::data_port + reg), value);
        return true;
    }
    bool read(port_reg reg, uint8_t &value, int &) override {
        value = chip_board->read(static_cast<uint16_t>(sim::data_port + reg));
        return true;
    }
    uint64_t now_ns() override { return chip_board->read_clock(); }
    void wait_ns(uint64_t ns) override { chip_board->wait_ns(ns); }
    void close() override {
        if (!open) return;
        // Cleared first, so a second close neither saves again nor adds to close_fault.
        open = false;
        std::string error;
        if (!file.path().empty() && !file.save(chip_board->state(), error))
            close_fault = "sim: chip file " + file.path() + " " + error + "\n";
        file.release();
        // Appended rather than assigned, because a failed save may already have left its line in
        // close_fault.
        if (!chip_board->trace_written())
            close_fault += "sim: trace file " + trace_path + " cannot be written\n";
    }
};
} // namespace

backend_result open_sim_port(const char *chip_file) {
    backend_result r;
    auto port = std::make_unique<sim_port>();
    sim::chip c = sim::fresh_chip(sim::default_model());
    if (chip_file && !*chip_file) {
        // A null chip_file means no file at all; an empty name is an error. On each error return
        // r.backend stays null.
        r.reason = "sim: chip file name missing after sim:\n";
        return r;
    }
    if (chip_file) {
        std::string error;
        if (port->file.open(chip_file, c, &sim::default_model(), error) !=
            sim::chip_file::result::ok) {
            r.reason = std::string("sim: chip file ") + chip_file + " " + error + "\n";
            return r;
        }
    }
    // The chip is moved away here, so c must not be used afterwards.
    port->chip_board = std::make_unique<sim::board>(std::move(c));
    if (const char *trace = std::getenv("TOLMEKO_TRACE"); trace && *trace) {
        port->trace_path = trace;
        if (!port->chip_board->trace_to(trace)) {
            r.reason = std::string("sim: trace file ") + trace + " cannot be written\n";
            return r;
        }
    }
    r.backend = std::move(port);
    return r;
}

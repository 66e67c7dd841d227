// A run in the test's own process on a simulated chip held in memory, for
// tests of single procedures.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "isp/session.h"
#include "sim/board.h"

// The simulated board behind the port seam; `on_access` runs before each
// access with the number of accesses so far.
struct sim_backend : port_backend {
    std::shared_ptr<sim::board> shared; // outlives the backend where a test keeps it
    sim::board &board;
    std::function<void(uint64_t)> on_access;

    explicit sim_backend(sim::chip c)
        : shared(std::make_shared<sim::board>(std::move(c))), board(*shared) {}
    const char *name() const override { return "simulator"; }
    bool write(port_reg reg, uint8_t value, int &) override {
        if (on_access) on_access(board.accesses());
        board.write(static_cast<uint16_t>(sim::data_port + reg), value);
        return true;
    }
    bool read(port_reg reg, uint8_t &value, int &) override {
        if (on_access) on_access(board.accesses());
        value = board.read(static_cast<uint16_t>(sim::data_port + reg));
        return true;
    }
    uint64_t now_ns() override { return board.read_clock(); }
    void wait_ns(uint64_t ns) override { board.wait_ns(ns); }
};

// What a whole run printed after the banner, and its exit status.
struct sim_result {
    int status = -1;
    std::string out;
};

// A fresh simulated chip of the model named (as tolmeko-sim names it), with
// tolmeko-sim settings, and the programmer's lines for `cable`; throws on a
// misspelt name or setting. The run is not yet in programming mode: start()
// does what a run's start-up does.
struct sim_run {
    run_state run;
    sim_backend &sim;
    // The board as the run left it, after release_port too.
    std::shared_ptr<sim::board> board;

    explicit sim_run(const std::string &model, const std::vector<std::string> &settings = {},
                     const cable_row &cable = default_cable());
    // A run on a chip as an earlier run left it.
    explicit sim_run(sim::chip c);
    // The command line's arguments run as tolmeko runs them, on this run's
    // state and chip, in the test's own process.
    sim_result commands(const std::vector<std::string> &args);
    // Cable test, programming mode and detection, as a run starts; prints as
    // it does.
    void start();
    sim::chip &chip() { return sim.board.state(); }
};

// TOLMEKO_PORT=sim[:FILE]: the port backend over the simulated cable and chip.
#include "port/port.h"

#include "sim/board.h"
#include "sim/chip_file.h"

#include <cstdio>
#include <cstdlib>

namespace {
struct sim_port : port_backend {
    sim::chip_file file;
    std::unique_ptr<sim::board> chip_board;
    bool open = true;

    bool write(uint16_t port, uint8_t value, int &) override {
        chip_board->write(port, value);
        return true;
    }
    bool read(uint16_t port, uint8_t &value, int &) override {
        value = chip_board->read(port);
        return true;
    }
    void close() override {
        if (!open) return;
        open = false;
        std::string error;
        if (!file.path().empty() && !file.save(chip_board->state(), error))
            std::printf("sim: chip file %s %s\n", file.path().c_str(), error.c_str());
        file.release();
    }
};
} // namespace

std::unique_ptr<port_backend> make_sim_port(const char *chip_file) {
    auto port = std::make_unique<sim_port>();
    sim::chip c = sim::fresh_chip(sim::default_model());
    if (chip_file) {
        std::string error;
        if (port->file.open(chip_file, c, &sim::default_model(), error) !=
            sim::chip_file::result::ok) {
            std::printf("sim: chip file %s %s\n", chip_file, error.c_str());
            std::fflush(stdout);
            std::exit(1);
        }
    }
    port->chip_board = std::make_unique<sim::board>(std::move(c));
    if (const char *trace = std::getenv("TOLMEKO_TRACE"); trace && *trace)
        port->chip_board->trace_to(trace);
    return port;
}

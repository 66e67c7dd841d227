// The in-process simulated run of the tests.
#include "support/sim_run.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "chips/detect.h"
#include "cli/run.h"
#include "isp/enable.h"
#include "port/cable.h"
#include "sim/model.h"

namespace {
sim::chip made(const std::string &model, const std::vector<std::string> &settings) {
    const sim::model *m = sim::find_model(model);
    if (!m) throw std::invalid_argument("no simulated model named " + model);
    sim::chip c = sim::fresh_chip(*m);
    for (const std::string &s : settings) {
        // The split is at the first '=', so a value may contain further ones.
        const size_t eq = s.find('=');
        std::string error;
        // A setting without '=' never reaches set_value, so error stays empty in the message.
        if (eq == std::string::npos || !sim::set_value(c, s.substr(0, eq), s.substr(eq + 1), error))
            throw std::invalid_argument("setting " + s + ": " + error);
    }
    return c;
}

sim_backend &installed(run_state &run, sim::chip c, const cable_row &cable) {
    auto b = std::make_unique<sim_backend>(std::move(c));
    // The reference is taken before b is moved from, and still names the same backend afterwards.
    sim_backend &ref = *b;
    run.cable = &cable;
    run.lpt.driver = cable_lines(std::move(b), cable);
    return ref;
}
} // namespace

// run is declared first and so is ready for installed(); board then copies the shared pointer,
// which keeps the board alive without the backend.
sim_run::sim_run(const std::string &model, const std::vector<std::string> &settings,
                 const cable_row &cable)
    : sim(installed(run, made(model, settings), cable)), board(sim.shared) {}

sim_run::sim_run(sim::chip c)
    : sim(installed(run, std::move(c), default_cable())), board(sim.shared) {}

sim_result sim_run::commands(const std::vector<std::string> &args) {
    // The first entry takes the program name's place. The others point into args, which outlives
    // the call.
    std::vector<const char *> argv = {"tolmeko"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    sim_result r;
    r.status = run_on_port(run, static_cast<int>(argv.size()), argv.data());
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

void sim_run::start() {
    // The order matters: detection reads the signature over the link that start_seq brings up, and
    // that needs the cable.
    if (start_lines(run.lpt) != cable_check::found) throw std::runtime_error("no cable");
    start_seq(run, 2);
    uint8_t sig[3];
    run.part = detect_chip(run, sig);
}

// One run: banner, port, cable test, programming mode, chip detection, then
// the commands of the command line from left to right. Every early end
// arrives here as a run_error and is printed here.
#include "cli/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/detect.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/part_list.h"
#include "cli/usage.h"
#include "core/status.h"
#include "isp/enable.h"
#include "isp/session.h"
#include "port/lines.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
bool is_terminal(FILE *f) {
#ifdef _WIN32
    return _isatty(_fileno(f));
#else
    return isatty(fileno(f));
#endif
}

void print_banner() {
    printf("\n********************************************\n");
    printf("* Universal tolmeko Programmer V0.957 (NT) *\n");
    printf("********************************************\n");
    printf("Supported types: 1200, 2333, 4333, 103, 8515, Mega16, Mega8\n");
}

// The type list as the first release printed it.
constexpr const char *first_types = "AT90S2333, AT90S4433, AT90S8515\n"
                                    " AT90S1200, ATMega103, ATMega603, ATMega16, ATTiny13\n";

bool in_first_types(const std::string &name) {
    const std::string list = first_types;
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
        const char after = list[at + name.size()];
        if ((at == 0 || list[at - 1] == ' ') && (after == ',' || after == '\n')) return true;
    }
    return false;
}

// Every other row of the catalogue, on lines of the first list's form that
// stay within 80 columns.
std::string other_types() {
    std::string lines, line;
    for (const chip_desc &row : chip_table()) {
        const std::string name = row.name;
        if (in_first_types(name)) continue;
        if (!line.empty() && line.size() + 2 + name.size() > 79) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? " " : ", ") + name;
    }
    return line.empty() ? lines : lines + line + "\n";
}

void force_type(run_state &run, const char *name) {
    const chip_desc *row = find_chip(name);
    if (!row)
        throw run_error{exit_failure, std::string("Invalid type: ") + name +
                                          "\nValid types: " + first_types + other_types()};
    run.part = row;
    printf("Forced %s chip\n", row->name);
}

// Every command is judged on the part before the first one runs: an image
// read through, kept and fitted to the part's memory, a fuse or lock command
// to what the part has. An image that an earlier R or r of the same line
// writes is judged when its command runs.
std::vector<planned_command> plan_commands(const run_state &run, int argc, const char *const argv[],
                                           int cursor) {
    std::vector<planned_command> plan;
    std::vector<std::string> written;
    while (cursor < argc) {
        planned_command &c = plan.emplace_back();
        c.row = find_command(argv[cursor++][0]);
        for (int i = 0; i < 2 && c.row->values[i]; ++i) c.values[i] = argv[cursor++];
        if (c.row->file == file_use::read_out) written.push_back(c.values[0]);
        if (c.row->file == file_use::image)
            c.image_later = std::find(written.begin(), written.end(), c.values[0]) != written.end();
        if (auto refusal = c.row->check(run, c)) throw *refusal;
    }
    return plan;
}

// After the failed cable test, where the cable's other lines tell: a cable
// with target power off, or none at all.
std::string cable_hint(cable_check found, const cable_row &cable) {
    bool tells = false;
    for (const cable_loop &l : cable.loops) tells = tells || (l.in.pin && !l.test);
    if (!tells) return "";
    return found == cable_check::unpowered
               ? "Hint: cable plugged in, target unpowered: switch on the target's supply\n"
               : "Hint: no cable on this port: check the plug and TOLMEKO_PORT\n";
}

// TOLMEKO_CABLE: unset or empty, the default cable.
const cable_row &chosen_cable(const char *name) {
    if (!name || !*name) return default_cable();
    const cable_row *row = find_cable(name);
    if (!row)
        throw run_error{exit_failure, std::string("Invalid cable: ") + name + "\nValid cables:\n" +
                                          cable_names()};
    return *row;
}

int run_steps(run_state &run, int argc, const char *const argv[]) {
    const cable_check cable = start_lines(run.lpt);
    const std::string title = run.cable->title;
    if (cable == cable_check::untestable)
        printf("%s\n", run.lpt.driver->about().c_str());
    else if (cable != cable_check::found)
        throw run_error{exit_failure, title + " NOT found or POWER OFF (" + loop_text(*run.cable) +
                                          " absent)\n" + cable_hint(cable, *run.cable)};
    else
        printf("%s found!\n", title.c_str());
    printf("Trying enable chip programming interface\n");
    start_seq(run, exit_not_enabled);
    printf("Programming interface enable\n");
    printf("Trying detect chip type\n");
    uint8_t sig[3];
    run.part = run.detected = detect_chip(run, sig);
    if (!run.part)
        printf("Don't recognize this chip type\n%s", signature_hint(sig).c_str());
    else
        printf("Detected chip: %s\n", run.part->name);

    if (argc < 2) {
        printf("Argument absent\n");
        print_usage(*run.cable);
        return exit_no_arguments;
    }
    const std::string problem = check_command_line(argc, argv);
    if (!problem.empty()) {
        fputs(problem.c_str(), stdout);
        print_usage(*run.cable);
        return exit_failure;
    }
    int cursor = 1;
    if (argv[1][0] == 'T') {
        force_type(run, argv[2]);
        cursor = 3;
    }
    if (!run.part) throw run_error{exit_failure, "main: Type undefined. Abort.\n"};
    std::vector<planned_command> plan = plan_commands(run, argc, argv, cursor);
    for (planned_command &c : plan) {
        printf("%s", c.row->label);
        c.row->handle(run, c);
        run.progress.end();
    }
    printf("Vrok\n");
    return run.write_failed ? exit_not_verified : exit_done;
}

// Unset or empty: the default clock.
void set_target_clock(run_state &run, const char *text) {
    if (!text || !*text) return;
    uint32_t hz = 0;
    const std::string problem = parse_target_hz(text, hz);
    if (!problem.empty()) throw run_error{exit_failure, problem};
    run.set_target_hz(hz);
}

// TOLMEKO_PROGRESS=0 turns the progress line off; unset, empty or 1 leaves it
// to whether standard error is a terminal.
void set_progress(run_state &run, const char *text) {
    const std::string value = text ? text : "";
    if (!value.empty() && value != "0" && value != "1")
        throw run_error{exit_failure, "TOLMEKO_PROGRESS '" + value +
                                          "' is not 0 (no progress line) or 1 (on a terminal)\n"};
    const bool err_tty = is_terminal(stderr);
    run.progress.enable(stderr, value != "0" && err_tty, err_tty && is_terminal(stdout));
}
} // namespace

int run_on_port(run_state &run, int argc, const char *const argv[]) {
    run.progress.start_run(run.lpt);
    try {
        return run_steps(run, argc, argv);
    } catch (const run_error &e) {
        run.progress.end();
        fputs(e.text.c_str(), stdout);
        fputs(run.dump_note.c_str(), stdout);
        return e.status;
    }
}

namespace {
// Standard output that could not be written (a full disk, a closed pipe) has
// lost what the run had to say: a run that would have succeeded fails, saying
// so where it still can.
int check_stdout(int status) {
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    // A stop signal's interrupted write is no fault of the output.
    if (stop_requested()) return status;
    fputs("tolmeko: standard output could not be written\n", stderr);
    return status == exit_done || status == exit_no_arguments ? exit_failure : status;
}
} // namespace

int tolmeko_main(int argc, const char *const argv[]) {
    stop_signals stops;
    // Only this run's output counts (an in-process caller may have run others).
    clearerr(stdout);
    if (wants_version(argc, argv)) {
        print_version();
        return check_stdout(exit_no_arguments);
    }
    print_banner();
    if (wants_parts(argc, argv)) {
        print_parts();
        return check_stdout(exit_no_arguments);
    }
    run_state run;
    const char *lockout = getenv("TOLMEKO_ALLOW_ISP_LOCKOUT");
    run.allow_isp_lockout = lockout && std::string(lockout) == "1";
    const char *hold = getenv("TOLMEKO_HOLD_RESET");
    run.hold_reset = hold && std::string(hold) == "1";
    const char *read_twice = getenv("TOLMEKO_READ_TWICE");
    run.read_twice = read_twice && std::string(read_twice) == "1";
    int status;
    try {
        run.cable = &chosen_cable(getenv("TOLMEKO_CABLE"));
        if (wants_help(argc, argv)) {
            print_help(*run.cable);
            return check_stdout(exit_no_arguments);
        }
        set_target_clock(run, getenv("TOLMEKO_TARGET_HZ"));
        set_progress(run, getenv("TOLMEKO_PROGRESS"));
        open_port_driver(run.lpt, getenv("TOLMEKO_PORT"), *run.cable);
        status = run_on_port(run, argc, argv);
        fflush(stdout);
        run.progress.end_run(run.lpt);
    } catch (const run_error &e) {
        fputs(e.text.c_str(), stdout);
        status = e.status;
    }
    const std::string fault = release_port(run.lpt, run.hold_reset);
    if (!fault.empty()) {
        fputs(fault.c_str(), stdout);
        status = exit_failure;
    }
    return check_stdout(status);
}

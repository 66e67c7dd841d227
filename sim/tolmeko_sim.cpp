// tolmeko-sim: creates, shows and prepares simulated chip files.
#include "sim/chip_file.h"
#include "sim/model.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Runs one command on a chip file: it loads the chip into memory, shows or changes it there, and
// saves it as a whole if it changed. main picks the command by its name and argument count, and
// the command's result becomes the exit status: 0 for success, 1 when the work failed, 2 for a
// wrong command line. Each command holds its chip_file in a local variable, so the lock lasts from
// opening until the command returns. Since saving comes last, an earlier failure leaves the stored
// chip as it was.
const char usage[] = "usage: tolmeko-sim new FILE CHIP | show FILE | export FILE flash|eeprom OUT"
                     " | import FILE flash|eeprom IN | set FILE NAME=VALUE...\n";

int usage_error() {
    std::fputs(usage, stderr);
    return 2;
}

// --help: the commands, the chips and every name set takes, from the tables
// the commands use.
int help() {
    std::fputs(usage, stdout);
    std::printf("\nCommands:\n"
                "  new FILE CHIP                 a fresh erased CHIP with factory fuses in FILE\n"
                "  show FILE                     chip, signature, fuses, lock and faults, one "
                "NAME=VALUE a line\n"
                "  export FILE flash|eeprom OUT  the whole memory into the raw file OUT\n"
                "  import FILE flash|eeprom IN   the whole memory from the raw file IN, of its "
                "exact size\n"
                "  set FILE NAME=VALUE...        fuses, lock and faults: all of them or, on a "
                "bad one, none\n"
                "\nChips (any case):");
    const char *sep = " ";
    for (std::string_view n : sim::model_names()) {
        // A string_view need not end in a zero byte, so the length is passed along, as the int
        // that "%.*s" requires.
        std::printf("%s%.*s", sep, static_cast<int>(n.size()), n.data());
        sep = ", ";
    }
    std::printf("\n\nNames for set (numbers decimal, or hexadecimal with 0x):\n");
    for (const sim::setting &row : sim::settings())
        std::printf("  %-16s %s; %s\n", row.name, row.values, row.does);
    return 0;
}

// Prints to standard output, unlike usage_error, and returns the exit status so that a command can
// end with "return fail(...)".
int fail(const std::string &line) {
    std::printf("tolmeko-sim: %s\n", line.c_str());
    return 1;
}

// Passes nullptr for the model, so a missing file is an error here and is not created; only
// cmd_new creates one. The reason from open completes the sentence, as in "chip file a.chip is in
// use by another run".
bool open_file(sim::chip_file &file, const std::string &path, sim::chip &c, std::string &error,
               bool parse = true) {
    if (file.open(path, c, nullptr, error, parse) == sim::chip_file::result::ok) return true;
    error = "chip file " + path + " " + error;
    return false;
}

// Points at the vector inside c, so it is valid as long as c is; nullptr for any other name. The
// export and import commands first call it on a chip not yet loaded, just to check the name before
// touching a file.
std::vector<uint8_t> *memory(sim::chip &c, const std::string &name) {
    if (name == "flash") return &c.flash;
    if (name == "eeprom") return &c.eeprom;
    return nullptr;
}

int save(sim::chip_file &file, const sim::chip &c) {
    std::string error;
    if (!file.save(c, error)) return fail("chip file " + file.path() + " " + error);
    return 0;
}

int cmd_new(const std::string &path, const std::string &name) {
    const sim::model *m = sim::find_model(name);
    if (!m) {
        // Only the error message needs this list: the names joined by ", ", with nothing before
        // the first.
        std::string names;
        for (std::string_view n : sim::model_names())
            names += (names.empty() ? "" : ", ") + std::string(n);
        std::fprintf(stderr, "tolmeko-sim: unknown chip %s\nchips: %s\n", name.c_str(),
                     names.c_str());
        return 2;
    }
    sim::chip_file file;
    sim::chip c = sim::fresh_chip(*m);
    sim::chip ignored;
    std::string error;
    // An existing file is replaced whatever it holds, but not while in use.
    if (file.open(path, ignored, m, error, false) != sim::chip_file::result::ok)
        return fail("chip file " + path + " " + error);
    return save(file, c);
}

int cmd_show(const std::string &path) {
    sim::chip_file file;
    sim::chip c;
    std::string error;
    // Showing takes the same exclusive lock as changing, so it fails while another run uses the
    // file.
    if (!open_file(file, path, c, error)) return fail(error);
    const sim::model &m = *c.type;
    std::printf("chip=%s\n", std::string(m.name).c_str());
    std::printf("signature=%02X %02X %02X\n", m.signature[0], m.signature[1], m.signature[2]);
    std::printf("fuse-low=%s\nfuse-high=%s\nfuse-ext=%s\nlock=%s\n",
                sim::hex_byte(c.fuse_low).c_str(), sim::hex_byte(c.fuse_high).c_str(),
                sim::hex_byte(c.fuse_ext).c_str(), sim::hex_byte(c.lock).c_str());
    for (const auto &[k, v] : sim::fault_values(c)) std::printf("%s=%s\n", k.c_str(), v.c_str());
    return 0;
}

int cmd_export(const std::string &path, const std::string &which, const std::string &out) {
    sim::chip_file file;
    sim::chip c;
    std::string error;
    if (!memory(c, which)) return usage_error();
    if (!open_file(file, path, c, error)) return fail(error);
    // Asked for again after loading, since the size and bytes of the memory are known only now.
    const std::vector<uint8_t> &mem = *memory(c, which);
    FILE *f = std::fopen(out.c_str(), "wb");
    bool ok = f && std::fwrite(mem.data(), 1, mem.size(), f) == mem.size();
    // fwrite may leave data in the buffer that is written only on closing, so a full disk can
    // first show up here.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) return fail("cannot write " + out);
    return 0;
}

int cmd_import(const std::string &path, const std::string &which, const std::string &in) {
    sim::chip_file file;
    sim::chip c;
    std::string error;
    if (!memory(c, which)) return usage_error();
    if (!open_file(file, path, c, error)) return fail(error);
    std::vector<uint8_t> &mem = *memory(c, which);
    FILE *f = std::fopen(in.c_str(), "rb");
    if (!f) return fail("cannot read " + in);
    // One byte more than the memory holds, to notice a file that is too long without reading all
    // of it. For 512 bytes it asks for 513: getting 512 is right, 513 means "more", and a smaller
    // count is reported as it is.
    std::vector<uint8_t> data(mem.size() + 1);
    size_t n = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    if (n != mem.size())
        return fail(in + " has " + (n > mem.size() ? "more" : std::to_string(n)) + " bytes, the " +
                    which + " of " + std::string(c.type->name) + " has " +
                    std::to_string(mem.size()));
    // Copies into the existing memory instead of replacing the vector, so its size stays the
    // model's, which reading the chip file back requires. The spare byte is left out.
    std::copy(data.begin(), data.begin() + static_cast<long>(n), mem.begin());
    return save(file, c);
}

int cmd_set(const std::string &path, const std::vector<std::string> &pairs) {
    // Checks the form of all arguments before the file is opened. An empty argument has no '=' and
    // stops at the first test, so front is not called on an empty string. "lock=" passes, and
    // set_value decides about the empty value.
    for (const auto &p : pairs)
        if (p.find('=') == std::string::npos || p.front() == '=') return usage_error();
    sim::chip_file file;
    sim::chip c;
    std::string error;
    if (!open_file(file, path, c, error)) return fail(error);
    for (const auto &p : pairs) {
        // Splits at the first '=', so a further one would belong to the value.
        size_t eq = p.find('=');
        // Pairs are applied in order, to the chip in memory only. If the third is bad, the first
        // two are dropped with c, as save is not reached.
        if (!sim::set_value(c, p.substr(0, eq), p.substr(eq + 1), error))
            return fail(error + " (nothing changed)");
    }
    return save(file, c);
}
} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 1 && (a[0] == "--help" || a[0] == "-h")) return help();
    // Each command needs at least a file, so fewer than two arguments cannot be right; this also
    // makes a[0] and a[1] valid below.
    if (a.size() < 2) return usage_error();
    const std::string &cmd = a[0];
    if (cmd == "new" && a.size() == 3) return cmd_new(a[1], a[2]);
    if (cmd == "show" && a.size() == 2) return cmd_show(a[1]);
    if (cmd == "export" && a.size() == 4) return cmd_export(a[1], a[2], a[3]);
    if (cmd == "import" && a.size() == 4) return cmd_import(a[1], a[2], a[3]);
    // The braces copy the arguments from the third on, so "set a.chip lock=0xFC slow=2" hands over
    // two pairs.
    if (cmd == "set" && a.size() >= 3) return cmd_set(a[1], {a.begin() + 2, a.end()});
    // Reached by an unknown command and also by a known one with the wrong number of arguments.
    return usage_error();
}

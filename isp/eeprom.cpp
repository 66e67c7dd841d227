// EEPROM programming with read-back polling, a byte or a page at a time, and
// the read-out of all eeprom_size bytes, raw unless the name ends in .hex.
#include "isp/eeprom.h"

#include <algorithm>
#include <cstdio>

#include "chips/catalogue.h"
#include "core/status.h"
#include "image/image_writer.h"
#include "isp/dump.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/image_source.h"
#include "isp/session.h"
#include "isp/waits.h"

// Address bits 8 to 11: enough for the 4096-byte EEPROM of the ATMega103.
constexpr uint32_t eeprom_limit = 4096;
static_assert(std::ranges::all_of(catalogue::rows,
                                  [](const chip_desc &row) {
                                      return row.eeprom_size <= eeprom_limit;
                                  }),
              "a row's EEPROM above 4 KiB would alias in the EEPROM instructions");
// The page the image's bytes gather in below holds 8.
constexpr uint32_t eeprom_page_limit = 8;
static_assert(std::ranges::all_of(catalogue::rows,
                                  [](const chip_desc &row) {
                                      return row.eeprom_page <= eeprom_page_limit;
                                  }),
              "a row's EEPROM page is larger than the page buffer");

static int addr_high(uint32_t addr) {
    return static_cast<int>((addr >> 8) & 0x0F);
}

int read_dm(run_state &run, uint32_t addr) {
    return send_instruction(run, 0xA0, addr_high(addr), static_cast<int>(addr & 0xFF), 0x00);
}

// Reads the byte back until it holds `data`, within the write's time: the
// last answer.
static int poll_dm(run_state &run, uint64_t done, uint32_t addr, int data) {
    const int back = read_back(run, done, addr, data, read_dm);
    if (back != data) printf("write_dm: werify don't wait till congruent");
    return back;
}

int write_dm(run_state &run, uint32_t addr, int data) {
    send_instruction(run, 0xC0, addr_high(addr), static_cast<int>(addr & 0xFF), data & 0xFF,
                     reply::echo);
    const uint64_t done = done_after(run, part_times(run).eeprom_us);
    // Polling cannot tell this value from a write still in progress, and the
    // busy chip would ignore the next byte's write.
    if (run.chip().eeprom_busy.cannot_poll(data)) wait_ready(run, done);
    return poll_dm(run, done, addr, data);
}

namespace {
// Programming counts the bytes that did not read back and stops after the
// sixth.
struct eeprom_check {
    progress_line &progress;
    int errors = 0;
    bool done() const { return errors > 5; }
    void verify(uint32_t addr, int value, int back) {
        if (back == value) return;
        progress.hide();
        printf("addr=%03X  data=%02X  ", addr, value);
        printf("werify=%02X \n", back);
        ++errors;
    }
};

// The bytes the image gave for one EEPROM page. The chip's page write changes
// only the bytes loaded for it, so the others keep what they hold.
struct eeprom_page {
    uint32_t base = 0;
    uint8_t data[eeprom_page_limit] = {};
    uint8_t loaded = 0; // bit n: data[n] came from the image
    uint32_t next = 0;  // one past the last address stored

    void store(uint32_t page_bytes, uint32_t addr, int value) {
        const uint32_t pos = addr & (page_bytes - 1);
        if (!loaded) base = addr - pos;
        data[pos] = static_cast<uint8_t>(value);
        loaded = static_cast<uint8_t>(loaded | 1u << pos);
        next = addr + 1;
    }
};

// Load EEPROM Memory Page (C1 00 position byte) for each byte given, then one
// Write EEPROM Memory Page (C2 with the page's address), then the read-back.
// Only the last load is echoed: the read-back finds a bad one.
void write_eeprom_page(run_state &run, eeprom_page &page, eeprom_check &check) {
    const chip_desc &part = run.chip();
    bool busy_value = false;
    for (uint32_t pos = 0; pos < part.eeprom_page; ++pos) {
        if (!(page.loaded >> pos & 1)) continue;
        const bool last = !(page.loaded >> (pos + 1));
        send_instruction(run, 0xC1, 0x00, static_cast<int>(pos), page.data[pos],
                         last ? reply::echo : reply::none);
        busy_value = busy_value || part.eeprom_busy.cannot_poll(page.data[pos]);
    }
    send_instruction(run, 0xC2, addr_high(page.base), static_cast<int>(page.base & 0xFF), 0x00,
                     reply::echo);
    // One write time for the whole page.
    const uint64_t done = done_after(run, part_times(run).eeprom_us);
    if (busy_value) wait_ready(run, done);
    for (uint32_t pos = 0; pos < part.eeprom_page && !check.done(); ++pos)
        if (page.loaded >> pos & 1)
            check.verify(page.base + pos, page.data[pos],
                         poll_dm(run, done, page.base + pos, page.data[pos]));
    page.loaded = 0;
}
} // namespace

// The chip ignores the address bits it does not decode, so a byte beyond
// the EEPROM would overwrite one inside it.
std::optional<run_error> eeprom_image_refusal(const chip_desc &part, const kept_image &image) {
    if (image.beyond_given) {
        char text[120];
        snprintf(text, sizeof text,
                 "program_dm: address 0x%X is beyond the %u-byte EEPROM of the %s\n", image.beyond,
                 part.eeprom_size, part.name);
        return run_error{exit_failure, text};
    }
    if (image.empty())
        return run_error{exit_no_first_byte,
                         "program_dm: " + image.path + " holds no data for the EEPROM\n"};
    return std::nullopt;
}

void program_dm(run_state &run, const kept_image &kept) {
    const chip_desc &part = run.chip();
    if (auto refusal = eeprom_image_refusal(part, kept)) throw *refusal;
    image_source image(kept);
    print_left_out(kept, true);
    printf("Loading file %s in EEPROM...\n", kept.path.c_str());
    run.progress.start(run.lpt, "EEPROM", static_cast<uint32_t>(kept.bytes.size()));
    const uint32_t page_bytes = part.eeprom_page;
    eeprom_page page;
    eeprom_check check{run.progress};
    uint32_t addr = 0;
    uint32_t next = 0;
    int value = 0;
    auto flush = [&] {
        if (!page.loaded) return;
        next = page.next;
        write_eeprom_page(run, page, check);
    };
    while (!check.done() && image.next_byte(addr, value)) {
        run.progress.advance(run.lpt, image.handed());
        value &= 0xFF;
        if (page_bytes == 0) {
            check.verify(addr, value, write_dm(run, addr, value));
            next = addr + 1;
            continue;
        }
        if (page.loaded && addr - page.base >= page_bytes) {
            flush();
            if (check.done()) break;
        }
        page.store(page_bytes, addr, value);
    }
    if (!check.done()) flush();
    printf("Last addr=%06X\n", next);
    if (check.errors == 0) {
        printf("Ok: Programming complete !\n");
    } else {
        printf("\nErr: Programming NOT complete !    ");
        run.write_failed = true;
    }
}

void dump_dm(run_state &run, const char *path) {
    dump_file out(run, path);
    if (!out.open())
        throw run_error{exit_failure, std::string("main: Err opening out_file: ") + path + "\n"};
    image_writer writer(read_out_format(path, image_format::raw));
    checked_reads reads(run, read_dm, run.chip().eeprom_size, read_block_bytes, "dump_dm");
    run.progress.start(run.lpt, "EEPROM", run.chip().eeprom_size);
    for (uint32_t i = 0; i < run.chip().eeprom_size; ++i) {
        int data = reads.at(i);
        if (writer.put(out.stream(), i, data) == 0) out.failed("dump_dm");
        run.progress.hide();
        printf("addr=%06X  data=%04X\n", i, data);
        run.progress.advance(run.lpt, i + 1);
    }
    if (!writer.finish(out.stream())) out.failed("dump_dm");
    // Closed here, so the file is whole whatever later command ends the run.
    out.complete("dump_dm");
}

// Flash: single-byte reads and byte-mode writes with read-back polling,
// programming from an image file, and the read-out into a file of the format
// its name asks for (ATMEL unless .hex or .bin).
#include "isp/flash.h"

#include <algorithm>
#include <cstdio>

#include "chips/catalogue.h"
#include "core/status.h"
#include "image/image_writer.h"
#include "isp/image_source.h"
#include "isp/dump.h"
#include "isp/enable.h"
#include "isp/paged.h"
#include "isp/session.h"
#include "isp/waits.h"

// Byte 2 carries word-address bits 8 to 15, enough for the 128 KiB ATMega103;
// the bits above them go with Load Extended Address.
int read_pm(run_state &run, uint32_t addr) {
    // The limit is in bytes while the instruction addresses words, so it is checked on addr before
    // the shift, and nothing is sent for an address past the end.
    if (addr >= run.chip().flash_size)
        throw run_error{exit_failure, "Attempt read over FlashLimit\n"};
    // This has to come before the read, which carries only 16 word-address bits. Byte address
    // 0x20001 is word 0x10000: the extended byte is 1, and the read itself then goes out with 0x00
    // 0x00.
    load_extended_address(run, addr >> 1);
    // The lowest address bit picks the high or low byte of the word. Byte address 0x1235 is the
    // odd half of word 0x091A, so 0x28 0x09 0x1A is sent.
    return send_instruction(run, addr & 1 ? 0x28 : 0x20, static_cast<int>(addr >> 9 & 0xFF),
                            static_cast<int>(addr >> 1 & 0xFF), 0x00);
}

// Write Program Memory carries word-address bits 8 to 11 in byte 2: 4 K words.
constexpr uint32_t byte_mode_flash_limit = 8192;
static_assert(std::ranges::all_of(catalogue::rows,
                                  [](const chip_desc &row) {
                                      // Other kinds of flash pass at any size, since write_pm
                                      // refuses them. Without the limit, byte address 0x2000 would
                                      // be masked to word 0 and overwrite the start of the flash.
                                      return row.flash != flash_write::byte_polled ||
                                             row.flash_size <= byte_mode_flash_limit;
                                  }),
              "a byte-mode row above 8 KiB would alias in Write Program Memory");

run_error flash_limit() {
    return run_error{exit_failure, "write_pm: Attempt write over FlashLimit\n"};
}

static run_error flash_unsupported() {
    return run_error{exit_not_enabled, "write_pm: Unsupported type\n"};
}

// The part is judged before the image, so one with no flash programming gets that answer even for
// an empty image. The error is returned, not thrown, which leaves the caller to decide; program_pm
// throws it.
std::optional<run_error> flash_image_refusal(const chip_desc &part, const kept_image &image) {
    if (part.flash == flash_write::none) return flash_unsupported();
    if (image.beyond_given) return flash_limit();
    if (image.empty()) return run_error{exit_no_first_byte, "First records Baaad!\n"};
    return std::nullopt;
}

// Returns the last byte read back and does not throw on a mismatch, so the caller must compare it
// with the value.
int write_pm(run_state &run, uint32_t addr, int value) {
    const chip_desc &part = run.chip();
    if (part.flash != flash_write::byte_polled) throw flash_unsupported();
    if (addr >= part.flash_size) throw flash_limit();
    // An erased byte already reads 0xFF; writing it would change nothing.
    if (value != 0xFF)
        send_instruction(run, addr & 1 ? 0x48 : 0x40, static_cast<int>(addr >> 9 & 0x0F),
                         static_cast<int>(addr >> 1 & 0xFF), value, reply::echo);
    const uint64_t done = done_after(run, part_times(run).flash_us);
    // Polling cannot see the end of a write of the value a busy cell answers.
    if (value != 0xFF && part.flash_busy.cannot_poll(value)) wait_ready(run, done);
    // This also runs for 0xFF, where nothing was sent: a cell that was not erased shows up here as
    // a mismatch.
    const int back = read_back(run, done, addr, value, read_pm);
    if (back != value) printf("write_pm: werify don't wait till congruent");
    return back;
}

// `zeroed` is counted within `differ`. Programming can only turn a 1 into a 0, so a 0 where the
// image has 1 points to a missing erase.
std::string verify_summary(uint32_t differ, uint32_t zeroed, const char *units) {
    char line[160];
    if (zeroed)
        snprintf(line, sizeof line,
                 "Verify: %u %s did not read back, %u of them with bits at 0 where the image has 1"
                 " (was the chip erased?)\n",
                 differ, units, zeroed);
    else
        snprintf(line, sizeof line, "Verify: %u %s did not read back\n", differ, units);
    return line;
}

// Byte mode: stops after the sixth byte that does not read back.
static void program_bytes(run_state &run, image_source &image) {
    uint32_t failed = 0, zeroed = 0, count = 0, max_addr = 0, addr = 0;
    int value = 0;
    while (image.next_byte(addr, value)) {
        if (addr > max_addr) max_addr = addr;
        int back = write_pm(run, addr, value);
        run.progress.advance(run.lpt, image.handed());
        if (back != value) {
            run.progress.hide();
            printf("addr=%03X  code=%02X  ", addr, value);
            printf("werify=%02X\n", back);
            // Picks out bits the image has at 1 and the chip at 0: value 0xF0 read back as 0x70
            // leaves 0x80 and counts, while 0x70 read back as 0xF0 leaves 0 and does not.
            if (value & ~back) ++zeroed;
            if (++failed > 5) break;
        }
        if (++count % 32 == 31) print_dot(run.progress);
    }
    if (failed == 0) {
        printf("\nOk: Programming complete !    ");
    } else {
        printf("\nErr: Programming NOT complete !    ");
        // Recorded in the run instead of thrown, so the summary below is still printed.
        run.write_failed = true;
    }
    // Both are shown as word addresses: byte address 0x1FF prints as 00FF.
    printf("Last addr=%04X  MaxAddr=%04X\n", addr >> 1, max_addr >> 1);
    if (failed) fputs(verify_summary(failed, zeroed, "bytes").c_str(), stdout);
}

// `eeprom` names the memory being programmed, so the bytes reported as left out belong to the
// other one.
void print_left_out(const kept_image &image, bool eeprom) {
    if (!image.left_out && !image.left_other) return;
    printf("Left out of this combined HEX:");
    if (image.left_out)
        printf(" %u bytes of %s data (%s programs them)", image.left_out,
               eeprom ? "flash" : "EEPROM", eeprom ? "W" : "w");
    if (image.left_other)
        printf("%s %u bytes of fuse, lock or signature data (F and L write fuses and lock)",
               image.left_out ? " and" : "", image.left_other);
    printf("\n");
}

void program_pm(run_state &run, const kept_image &kept) {
    // Refusing here, before the first instruction, leaves the chip's flash as it was.
    if (auto refusal = flash_image_refusal(run.chip(), kept)) throw *refusal;
    image_source image(kept);
    print_left_out(kept, false);
    printf("Loading file %s in program memory...\n", kept.path.c_str());
    run.progress.start(run.lpt, "flash", static_cast<uint32_t>(kept.bytes.size()));
    // flash_write::none was refused above, and write_pm throws for any kind other than
    // byte_polled.
    if (run.chip().flash != flash_write::page) {
        program_bytes(run, image);
        return;
    }
    program_pm_paged(run, image);
    printf("Programm complete.\n");
}

void dump_pm(run_state &run, const char *path) {
    dump_file out(run, path);
    if (!out.open())
        throw run_error{exit_failure, std::string("main: Err opening in_file: ") + path + "\n"};
    printf("Downloading program memory into file %s ...\n", path);
    image_writer writer(read_out_format(path, image_format::atmel));
    // The flash size also cuts the last block short, so reading ahead by blocks does not run into
    // read_pm's limit.
    checked_reads reads(run, read_pm, run.chip().flash_size, read_block_bytes, "dump_pm");
    run.progress.start(run.lpt, "flash", run.chip().flash_size);
    for (uint32_t addr = 0; addr < run.chip().flash_size; ++addr) {
        // A throw from the read or from failed() unwinds through `out`, whose destructor discards
        // the unfinished file.
        if (writer.put(out.stream(), addr, reads.at(addr)) == 0) out.failed("dump_pm");
        if ((addr & 0xFE) == 0) print_dot(run.progress);
        run.progress.advance(run.lpt, addr + 1);
    }
    // The writer must finish while the stream is still open, because complete() closes it.
    if (!writer.finish(out.stream())) out.failed("dump_pm");
    out.complete("dump_pm");
    // Comes after the last read; a later instruction would run the start-up sequence again.
    leave_programming(run);
}

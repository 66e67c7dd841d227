// Flash: single-byte reads and byte-mode writes with read-back polling,
// programming from an image file, and the read-out into an ATMEL file.
#include "isp/flash.h"

#include <cstdio>
#include <cstdlib>

#include "chips/chips.h"
#include "cli/status.h"
#include "image/image_file.h"
#include "isp/dump.h"
#include "isp/enable.h"
#include "isp/image_source.h"
#include "isp/paged.h"
#include "isp/run_state.h"
#include "port/lines.h"

// Byte 2 carries word-address bits 8 to 15, enough for the 128 KiB ATMega103.
int read_pm(uint32_t addr) {
    if (addr >= chip().flash_size) {
        printf("Attempt read over FlashLimit\n");
        exit(exit_failure);
    }
    return send_instruction(addr & 1 ? 0x28 : 0x20, static_cast<int>(addr >> 9 & 0xFF),
                            static_cast<int>(addr >> 1 & 0xFF), 0x00);
}

int write_pm(uint32_t addr, int value) {
    const int32_t type = chip().prog_type;
    if (type != 0 && type != 1 && type != 2) {
        printf("write_pm: Unsupported type\n");
        exit(exit_not_enabled);
    }
    if (addr >= chip().flash_size) {
        printf("write_pm: Attempt write over FlashLimit\n");
        exit(exit_failure);
    }
    // An erased byte already reads 0xFF; writing it would change nothing.
    if (value != 0xFF)
        send_instruction(addr & 1 ? 0x48 : 0x40, static_cast<int>(addr >> 9 & 0x0F),
                         static_cast<int>(addr >> 1 & 0xFF), value);
    // The AT90S8515 answers 0x7F while it writes, so polling cannot see the
    // end of a write of 0x7F.
    if (value == 0x7F && type == 2) port_delay(4096);
    int back = 0;
    for (int reads = 0; reads < 1001; ++reads) {
        back = read_pm(addr);
        if (back == value) return back;
    }
    printf("write_pm: werify don't wait till congruent");
    return back;
}

static void print_failed() {
    printf("\nErr: Programming NOT complete !    ");
    write_failed = true;
}

// Byte mode: stops after the sixth byte that does not read back.
static void program_bytes(image_source &image) {
    uint32_t failed = 0, count = 0, max_addr = 0, addr = 0;
    int value = 0;
    while (image.next_byte(addr, value)) {
        if (addr > max_addr) max_addr = addr;
        int back = write_pm(addr, value);
        if (back != value) {
            printf("addr=%03X  code=%02X  ", addr, value);
            printf("werify=%02X\n", back);
            if (++failed > 5) break;
        }
        if (++count % 32 == 31) printf(".");
    }
    if (failed == 0 && !image.refused())
        printf("\nOk: Programming complete !    ");
    else
        print_failed();
    printf("Last addr=%04X  MaxAddr=%04X\n", addr >> 1, max_addr >> 1);
}

void program_pm(const char *path) {
    image_source image(path, {chip().flash_size, false});
    printf("Loading file %s in program memory...\n", path);
    const int32_t type = chip().prog_type;
    if (type != 6 && type != 7) {
        program_bytes(image);
        return;
    }
    program_pm_paged(image);
    if (image.refused())
        print_failed();
    else
        printf("Programm complete.\n");
}

void dump_pm(const char *path) {
    FILE *out = open_dump(path);
    if (!out) {
        printf("main: Err opening in_file: %s\n", path);
        exit(exit_failure);
    }
    printf("Downloading program memory into file %s ...\n", path);
    for (uint32_t addr = 0; addr < chip().flash_size; ++addr) {
        if (put_image_byte(out, addr, read_pm(addr), image_format::atmel) == 0)
            dump_failed("dump_pm");
        if ((addr & 0xFE) == 0) printf(".");
    }
    if (!close_dump()) dump_failed("dump_pm");
    // Let the chip run its program; the next instruction re-enters programming mode.
    set_reset(1);
    set_reset(0);
    set_reset(1);
    chip_released = true;
}

// EEPROM programming with read-back polling, and the read-out into a raw file
// of exactly eeprom_size bytes.
#include "isp/eeprom.h"

#include <cstdio>

#include "core/status.h"
#include "isp/image_source.h"
#include "isp/dump.h"
#include "isp/enable.h"
#include "isp/run.h"
#include "isp/waits.h"

// Address bits 8 to 11: enough for the 4096-byte EEPROM of the ATMega103.
static int addr_high(uint32_t addr) {
    return static_cast<int>((addr >> 8) & 0x0F);
}

int read_dm(run_state &run, uint32_t addr) {
    return send_instruction(run, 0xA0, addr_high(addr), static_cast<int>(addr & 0xFF), 0x00);
}

int write_dm(run_state &run, uint32_t addr, int data) {
    send_instruction(run, 0xC0, addr_high(addr), static_cast<int>(addr & 0xFF), data & 0xFF);
    const uint64_t done = done_after(run, part_times(run).eeprom_us);
    // Polling cannot tell this value from a write still in progress, and the
    // busy chip would ignore the next byte's write.
    if (data == run.chip().busy_value) wait_ready(run, done);
    const int back = read_back(run, done, addr, data, read_dm);
    if (back != data) printf("write_dm: werify don't wait till congruent");
    return back;
}

void program_dm(run_state &run, const char *path) {
    image_source image(path, {run.chip().eeprom_size, true});
    printf("Loading file %s in EEPROM...\n", path);
    const chip_desc &part = run.chip();
    uint32_t addr = 0;
    uint32_t next = 0;
    int value = 0;
    int errors = 0;
    while (errors <= 5 && image.next_byte(addr, value)) {
        // The chip ignores the address bits it does not decode, so such a
        // byte would overwrite one written earlier.
        if (addr >= part.eeprom_size) {
            char text[120];
            snprintf(text, sizeof text,
                     "program_dm: address 0x%X is beyond the %u-byte EEPROM of the %s\n", addr,
                     part.eeprom_size, part.name);
            throw run_error{exit_failure, text};
        }
        value &= 0xFF;
        int back = write_dm(run, addr, value);
        if (back != value) {
            printf("addr=%03X  data=%02X  ", addr, value);
            printf("werify=%02X \n", back);
            ++errors;
        }
        next = addr + 1;
    }
    printf("Last addr=%06X\n", next);
    if (errors == 0 && !image.refused()) {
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
    for (uint32_t i = 0; i < run.chip().eeprom_size; ++i) {
        int data = read_dm(run, i);
        if (fputc(data, out.stream()) == EOF) out.failed("dump_dm");
        printf("addr=%06X  data=%04X\n", i, data);
    }
    // Closed here, so the file is whole whatever later command ends the run.
    out.complete("dump_dm");
}

// Puts the chip into serial programming mode and erases it.
#include "isp/enable.h"

#include <cstdio>
#include <cstdlib>

#include "cli/status.h"
#include "isp/dump.h"
#include "isp/run_state.h"
#include "port/lines.h"

bool write_failed = false;
bool chip_released = false;

int32_t prog_enable() {
    spi_byte(0xAC);
    spi_byte(0x53);
    int32_t echo = spi_byte(0x00);
    spi_byte(0x00);
    return echo;
}

// One RESET pulse, then up to 65 attempts with one SCK pulse between attempts
// to shift a chip that is out of step back into it.
void start_seq(int32_t status) {
    int32_t attempts = 0;
    set_reset(0);
    set_sck(0);
    set_mosi(0);
    set_reset(0);
    set_reset(1);
    port_delay(16);
    set_reset(0);
    port_delay(4096);
    for (;;) {
        int32_t echo = prog_enable();
        if (echo == 0x53) {
            chip_released = false;
            return;
        }
        if (attempts == 64) {
            printf("start_seq: Device programming interface not enabled (%02X)\n", echo);
            exit(status);
        }
        set_sck(1);
        set_sck(0);
        ++attempts;
    }
}

// The erase is self-timed on the chip and not polled: wait long enough for
// the slowest chip of the table. A signature read then shows the chip is
// still there and in programming mode, as the erase itself cannot.
void chip_erase() {
    send_instruction(0xAC, 0x80, 0x00, 0x00);
    port_delay(65536);
    send_instruction(0x30, 0x00, 0x00, 0x00);
}

// Nothing the chip answers can be trusted any more: a read-out being written
// would look like a whole chip, so it goes.
static void chip_lost(int b1, int b2, int b3, int b4, int echo1, int echo2) {
    printf("Chip not answering: %02X %02X %02X %02X echoed %02X %02X"
           " (cable, power or programming mode lost)\n",
           b1, b2, b3, b4, echo1, echo2);
    abandon_dump();
    exit(exit_failure);
}

// In programming mode the chip echoes byte 1 during byte 2 and byte 2 during
// byte 3. No instruction begins with 0x00 or 0xFF, so a pulled cable, lost
// power, a stuck MISO or a chip that dropped out of programming mode shows
// here, whatever the answer byte holds.
int send_instruction(int b1, int b2, int b3, int b4) {
    if (chip_released) start_seq(2);
    spi_byte(b1);
    const int echo1 = spi_byte(b2);
    const int echo2 = spi_byte(b3);
    const int answer = spi_byte(b4);
    if (echo1 != b1 || echo2 != b2) chip_lost(b1, b2, b3, b4, echo1, echo2);
    return answer;
}

/* The flat test bus of the code generator's tests: 16 MiB of memory seen
 * through sixteen 1 MiB windows, one per value of address bits 27..24 (so the
 * ROM at 0x08000000, work RAM at 0x02000000 and 0x03000000 and a random
 * address all land somewhere distinct), with a log of every write that holds
 * the old value for undoing it. Compiled twice from this one text: into the
 * generated code's runtime and into the interpreter's bus in the test, so
 * both sides read, write and charge exactly alike. */
#ifndef HALVEX_FLAT_TEST_BUS_H
#define HALVEX_FLAT_TEST_BUS_H

#include <stdint.h>
#include <string.h>

#define TEST_BUS_SIZE (16u << 20)
#define TEST_BUS_LOG_CAP 4096u

typedef struct TestBusWrite {
    uint32_t address; /* aligned to the width, as written */
    uint32_t width;   /* 1, 2 or 4 */
    uint32_t old_value;
    uint32_t value;
} TestBusWrite;

typedef struct TestBus {
    uint8_t* mem;       /* TEST_BUS_SIZE bytes, owned by the test */
    uint32_t log_count; /* writes made; above TEST_BUS_LOG_CAP the log overflowed */
    TestBusWrite log[TEST_BUS_LOG_CAP];
} TestBus;

static inline uint32_t test_bus_index(uint32_t address) {
    return ((address >> 4) & 0x00F00000u) | (address & 0x000FFFFFu);
}

/* Accesses are aligned to their width, as the hardware bus does. */
static inline uint32_t test_bus_read(const TestBus* bus, uint32_t address, uint32_t width) {
    const uint8_t* p = bus->mem + test_bus_index(address & ~(width - 1u));
    if (width == 1) return p[0];
    if (width == 2) return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void test_bus_write(TestBus* bus, uint32_t address, uint32_t width, uint32_t value) {
    const uint32_t aligned = address & ~(width - 1u);
    uint8_t* p = bus->mem + test_bus_index(aligned);
    if (bus->log_count < TEST_BUS_LOG_CAP) {
        TestBusWrite* w = &bus->log[bus->log_count];
        w->address = aligned;
        w->width = width;
        w->old_value = test_bus_read(bus, aligned, width);
        w->value = value;
    }
    bus->log_count++;
    p[0] = (uint8_t)value;
    if (width >= 2) p[1] = (uint8_t)(value >> 8);
    if (width == 4) {
        p[2] = (uint8_t)(value >> 16);
        p[3] = (uint8_t)(value >> 24);
    }
}

/* Puts back every logged write, newest first, and empties the log. Returns
 * 0 when the log had overflowed (memory is then not fully restored). */
static inline int test_bus_undo(TestBus* bus) {
    const uint32_t n = bus->log_count < TEST_BUS_LOG_CAP ? bus->log_count : TEST_BUS_LOG_CAP;
    uint32_t i;
    for (i = n; i-- > 0;) {
        const TestBusWrite* w = &bus->log[i];
        uint8_t* p = bus->mem + test_bus_index(w->address);
        p[0] = (uint8_t)w->old_value;
        if (w->width >= 2) p[1] = (uint8_t)(w->old_value >> 8);
        if (w->width == 4) {
            p[2] = (uint8_t)(w->old_value >> 16);
            p[3] = (uint8_t)(w->old_value >> 24);
        }
    }
    const int complete = bus->log_count <= TEST_BUS_LOG_CAP;
    bus->log_count = 0;
    return complete;
}

/* A made-up wait table that depends on the low and high address bits, the
 * width and the sequence flag, so that any difference in what a caller
 * passes shows up in the charged cycles. */
static inline uint32_t test_bus_access_cycles(uint32_t address, uint32_t width, uint32_t sequential) {
    return 1u + ((address >> 24) & 3u) + (address & 3u) + (width >> 1) + (sequential ? 0u : 2u);
}

#endif

/* The CPU-bound benchmark cartridge: the header at 0x08000000, code in ROM
 * from 0x08100000, the ARM loop linked to internal work RAM at 0x03006000
 * (copied there by the start-up code). */
OUTPUT_ARCH(arm)
ENTRY(rom_start)

MEMORY {
    header (r)   : ORIGIN = 0x08000000, LENGTH = 0xC0
    rom (rx)     : ORIGIN = 0x08100000, LENGTH = 1M
    iwram (rwx)  : ORIGIN = 0x03006000, LENGTH = 4K
}

SECTIONS {
    .header : { KEEP(*(.header)) } > header

    .text : {
        *(.text .text.*)
        . = ALIGN(4);
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > rom

    .iwram : ALIGN(4) {
        __iwram_start = .;
        *(.iwram .iwram.*)
        . = ALIGN(4);
        __iwram_end = .;
    } > iwram AT > rom
    __iwram_lma = LOADADDR(.iwram);

    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}

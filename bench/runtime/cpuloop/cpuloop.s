@ The CPU-bound benchmark cartridge: one loop, run `rounds` times, either in
@ ARM code in internal work RAM or in Thumb code in ROM, then a halt that
@ nothing ends. The benchmark writes the request before the machine starts
@ and reads the done word; it counts the loop's instructions itself
@ (seven instructions an iteration, 256 iterations a round).
@
@ Request words in external work RAM: 0x02000000 which loop (1 ARM in
@ internal work RAM, 2 Thumb in ROM), 0x02000004 rounds; the cartridge
@ writes 0x454E4F44 ("DONE") to 0x02000008 when the rounds are done.

    .syntax unified
    .arm
    @ The header is data to the translation step: the cartridge's code lies
    @ 1 MiB further on and in internal work RAM at 0x03006000, away from the
    @ addresses of the test cartridge, whose translated routines link into
    @ the same benchmark program (routine names carry their addresses).
    .section .header, "a"

    .global _start
_start:
    b       rom_start

    .type header_logo, %object
header_logo:
    .rept 6
    .ascii "halvex bench cartridge"
    .endr
    .ascii "- no logo"
    .space 0xA0 - (. - _start), 0x5A
    .size header_logo, . - header_logo

    .ascii  "HALVEX BENCH"          @ 0xA0 title, 12 bytes
    .ascii  "BKZP"                  @ 0xAC game code
    .ascii  "01"                    @ 0xB0 maker code
    .byte   0x96                    @ 0xB2 fixed value
    .byte   0x00                    @ 0xB3 main unit
    .byte   0x00                    @ 0xB4 device type
    .space  7                       @ 0xB5-0xBB reserved
    .byte   0x00                    @ 0xBC software version
    .byte   0x00                    @ 0xBD complement check (image step)
    .space  2                       @ 0xBE-0xBF reserved

    .text
    .global rom_start
    .type rom_start, %function
rom_start:
    @ The ARM loop: ROM -> internal work RAM.
    ldr     r0, =__iwram_lma
    ldr     r1, =__iwram_start
    ldr     r2, =__iwram_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b
    ldr     r0, =bench_main + 1
    bx      r0
    .ltorg
    .size rom_start, . - rom_start

@ bench_main (Thumb): the requested loop `rounds` times, then done and halt.
    .thumb
    .global bench_main
    .type bench_main, %function
    .thumb_func
bench_main:
    ldr     r5, =0x02000000
    ldr     r0, [r5, #0]            @ which loop
    ldr     r7, [r5, #4]            @ rounds
    ldr     r6, =0x03004000         @ data the loops load and store
    movs    r1, #3
    cmp     r0, #1
    beq     arm_rounds
thumb_rounds:
    ldr     r4, =256                @ iterations of one round
    bl      thumb_loop
    subs    r7, #1
    bne     thumb_rounds
    b       finish
arm_rounds:
    ldr     r4, =256
    ldr     r3, =arm_loop
    bl      call_r3
    subs    r7, #1
    bne     arm_rounds
finish:
    ldr     r0, =0x454E4F44
    str     r0, [r5, #8]
    ldr     r0, =0x04000000
    movs    r1, #0
    ldr     r2, =0x208
    strh    r1, [r0, r2]            @ IME off: nothing ends the halt
    ldr     r2, =0x301
    strb    r1, [r0, r2]            @ HALTCNT
halt_forever:
    b       halt_forever
    .ltorg
    .size bench_main, . - bench_main

    .type call_r3, %function
    .thumb_func
call_r3:
    bx      r3
    .size call_r3, . - call_r3

@ The Thumb loop in ROM: seven instructions an iteration, a load and a store
@ of internal work RAM among them; r4 iterations.
    .global thumb_loop
    .type thumb_loop, %function
    .thumb_func
thumb_loop:
    adds    r0, r0, r1
    eors    r2, r0
    lsls    r3, r2, #3
    ldr     r3, [r6, #0]
    str     r2, [r6, #4]
    subs    r4, #1
    bne     thumb_loop
    bx      lr
    .size thumb_loop, . - thumb_loop

@ The ARM loop in internal work RAM: the same work in ARM code.
    .section .iwram, "ax"
    .arm
    .global arm_loop
    .type arm_loop, %function
arm_loop:
    add     r0, r0, r1
    eor     r2, r2, r0
    mov     r3, r2, lsl #3
    ldr     r3, [r6, #0]
    str     r2, [r6, #4]
    subs    r4, r4, #1
    bne     arm_loop
    bx      lr
    .size arm_loop, . - arm_loop

# Code of known length for the single-step counter's check
# (bench/step_counter_test.cpp), all of it between velko_fixtures_begin and
# velko_fixtures_end. Each routine is cdecl; the comment gives the
# instructions it runs.
    .text
    .globl _velko_fixtures_begin
_velko_fixtures_begin:

# (n >= 1): mov, then dec and jnz n times, ret: 2n + 2.
    .globl _velko_fixture_loop
_velko_fixture_loop:
    movl 4(%esp), %ecx
1:  decl %ecx
    jnz 1b
    ret

# (to, from, n): 6 before the copy, rep movsb once per byte and at least once,
# 3 after it: 9 + max(n, 1).
    .globl _velko_fixture_movsb
_velko_fixture_movsb:
    pushl %esi
    pushl %edi
    movl 12(%esp), %edi
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    cld
    rep movsb
    popl %edi
    popl %esi
    ret

# The trap flag set again while it is set, then the flags pushed and popped
# with it: 6 with the ret.
    .globl _velko_fixture_flags
_velko_fixture_flags:
    pushfl
    orl $0x100, (%esp)
    popfl
    pushfl
    popfl
    ret

# fstsw is fwait and fnstsw: 3 with the ret.
    .globl _velko_fixture_fstsw
_velko_fixture_fstsw:
    fstsw %ax
    ret

    .globl _velko_fixtures_end
_velko_fixtures_end:

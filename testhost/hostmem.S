# The game's address range, owned by the test program's image: an
# uninitialised section large enough to hold every fixed host address once
# the image is linked at a low base.
    .section .hostmem,"bw"
    .globl _velko_hostmem_begin
_velko_hostmem_begin:
    .space 0x1D00000
    .globl _velko_hostmem_end
_velko_hostmem_end:

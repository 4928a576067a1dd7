#pragma once
// Calling conventions of the host's binary interface (32-bit x86 only).
//
// Every host member routine and every virtual slot, in both directions, is
// thiscall: the object in ECX, further arguments on the stack, popped by the
// callee. MinGW uses it for member functions by default; the Linux test build
// needs the attribute, so it is spelled out everywhere.
// Booleans cross the boundary as one byte in AL (C++ bool on both targets).

#if !defined(__i386__)
#error "The host interface is 32-bit x86; build with -m32 or the i686 MinGW toolchain."
#endif

#define HOST_MEMBER __attribute__((thiscall))
#define HOST_CDECL __attribute__((cdecl))

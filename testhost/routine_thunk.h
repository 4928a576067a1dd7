#pragma once
// The code the simulated host puts at each fixed routine address: "mov eax,
// target; jmp eax", 7 bytes. Written here once for the installer and for
// tools that route a routine elsewhere (the benchmark's trampolines).

#include <cstdint>
#include <cstring>

namespace testhost {

inline constexpr std::uint32_t kRoutineThunkBytes = 7;

inline void WriteRoutineThunk(std::uintptr_t address, const void* target) {
    auto* code = reinterpret_cast<std::uint8_t*>(address);
    const auto word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target));
    code[0] = 0xB8;  // mov eax, imm32
    std::memcpy(code + 1, &word, 4);
    code[5] = 0xFF;  // jmp eax
    code[6] = 0xE0;
}

// The routine a thunk jumps to, or null when the address holds no thunk.
inline const void* RoutineThunkTarget(std::uintptr_t address) {
    const auto* code = reinterpret_cast<const std::uint8_t*>(address);
    if (code[0] != 0xB8 || code[5] != 0xFF || code[6] != 0xE0) return nullptr;
    std::uint32_t word;
    std::memcpy(&word, code + 1, 4);
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word));
}

}  // namespace testhost

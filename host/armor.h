#pragma once
// An armor form: only its template is used.

#include <cstddef>
#include <cstdint>

#include "host/form_type.h"

struct TESObjectARMO {
    static constexpr std::uint32_t kFormType = form_type::kTESObjectARMO;
    std::uint8_t hostBytes000[0x120];  // 000
    TESObjectARMO* templateArmor;      // 120  null for none
};
static_assert(offsetof(TESObjectARMO, templateArmor) == 0x120);

#pragma once
// The base of every form, the host's embedded list header, and the forms the
// plugin only passes around by address.

#include <cstddef>
#include <cstdint>

#include "host/form_type.h"

// Every form carries its identifier at +0x0C. Forms made during play have
// identifiers from 0xFF000000 up.
struct TESForm {
    static constexpr std::uint32_t kFormType = form_type::kTESForm;
    std::uint8_t hostBytes00[0x0C];  // 00
    std::uint32_t formId;            // 0C
};
static_assert(offsetof(TESForm, formId) == 0x0C);
inline constexpr std::uint32_t kFirstRuntimeFormId = 0xFF000000u;

// The host's list header inside a record: elements back to back, a word the
// plugin never touches, the element count.
template <class Element>
struct HostArray {
    Element* elements;       // 0
    std::uint32_t hostWord;  // 4
    std::uint32_t count;     // 8
};
static_assert(sizeof(HostArray<void*>) == 12);
static_assert(offsetof(HostArray<void*>, count) == 0x8);

class BGSPerk {
public:
    static constexpr std::uint32_t kFormType = form_type::kBGSPerk;
};
class BGSSoundDescriptorForm {
public:
    static constexpr std::uint32_t kFormType = form_type::kBGSSoundDescriptorForm;
};
struct EnchantmentItem : TESForm {
    static constexpr std::uint32_t kFormType = form_type::kEnchantmentItem;
};

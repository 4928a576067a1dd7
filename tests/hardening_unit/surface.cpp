/*
 * Generates random worlds of host records, calls the plugin's registered functions with random
 * arguments, and checks each call against what the arguments allow. Start resets the host,
 * registers the plugin, reads each function's signature and builds the records. CallOnce then
 * draws one function and its cells, works out beforehand which fields may change and which result
 * fits, dispatches, and compares host state before and after. Finish destroys the functions and
 * gathers the last objections. Problems collect in failures_, and CallOnce refuses to go on once
 * one is there. Randomness comes through Choices, so the order of the draws is part of what a seed
 * means.
 */
#include "tests/hardening_unit/surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "testhost/plugin.h"
#include "testhost/thiscall_call.h"

namespace hardening {

// ------------------------------------------------------------------ choices

std::uint32_t SeededChoices::Word() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // The state moves only by the fixed step above; these rounds scramble a copy of it. All
    // arithmetic is unsigned and wraps at 64 bits, so a seed gives the same sequence on every
    // platform.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Bits 16 to 47 of the mixed value become the answer.
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
}

// Reads a little-endian number from the input: bytes 34 12 give 0x1234. Past the end each byte
// reads as 0 and at_ stays at size_, so a short input still answers each request, and with one
// byte 34 left Take(2) gives 0x34. At most 4 bytes may be asked for, or the shift leaves the
// 32-bit word.
std::uint32_t ByteChoices::Take(unsigned bytes) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(at_ < size_ ? data_[at_++] : 0) << (8 * i);
    return v;
}

// An n of 0 or 1 leaves no choice and uses up no input, which also keeps the modulo from dividing
// by zero.
std::uint32_t ByteChoices::Below(std::uint32_t n) {
    if (n <= 1) return 0;
    // Takes just enough bytes to cover n, so small choices use little input. For n = 300 two bytes
    // are read: 01 02 is 0x201 = 513, and 513 % 300 gives 213.
    const unsigned bytes = n <= 0x100 ? 1 : n <= 0x10000 ? 2 : 4;
    return Take(bytes) % n;
}

// The whole text must be a number, otherwise the fallback counts: "12abc" and "abc" both leave end
// before the terminator. Base 0 reads 0x as hexadecimal and a leading 0 as octal, so "010" is 8.
// Null and empty text give the fallback as well.
std::uint64_t NumberFrom(const char* text, std::uint64_t fallback) {
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    return end && *end == '\0' ? v : fallback;
}

// Gives each world its own stream, so one world can be replayed without running those before it.
// The multiplier is odd, so for one base different indexes give different mixer states, and index
// 0 starts from the base itself. Two mixed words make up the 64 bits.
std::uint64_t WorldSeed(std::uint64_t base, std::uint64_t index) {
    SeededChoices mix(base ^ (index * 0xD1B54A32D192ED03ull));
    return (std::uint64_t{mix.Word()} << 32) | mix.Word();
}

namespace {

// ------------------------------------------------------------------ raw record access
// Record fields at the raw offsets of the host's layouts, independent of the
// plugin's headers.

std::uint32_t U32(const void* record, std::uint32_t offset) {
    // Copied with memcpy, since a field is reached by a raw byte offset and need be neither
    // aligned nor of a type the compiler knows there. No bounds are checked; the offset must lie
    // inside the record.
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 4);
    return v;
}
std::uint64_t U64(const void* record, std::uint32_t offset) {
    std::uint64_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 8);
    return v;
}
void PutU32(void* record, std::uint32_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
void PutU16(void* record, std::uint32_t offset, std::uint16_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 2);
}
// Stores the bits unconverted, so 1.0f lands in the record as 0x3F800000.
void PutF32(void* record, std::uint32_t offset, float v) { PutU32(record, offset, std::bit_cast<std::uint32_t>(v)); }
// Cuts an address to the 32-bit word the host's records and cells hold. PtrAt and AsPtr widen it
// again, so the round trip works only for objects that lie in the low 4 GB.
std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
void PutPtr(void* record, std::uint32_t offset, const void* p) { PutU32(record, offset, Word(p)); }
std::uint8_t* PtrAt(const void* record, std::uint32_t offset) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(U32(record, offset)));
}
const void* AsPtr(std::uint64_t word) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)); }

// The buffer fits the longest case: two characters of prefix, 16 digits and the terminator are 19
// of the 24 bytes.
std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// ------------------------------------------------------------------ host facts
// Form type codes, value type codes and record layouts of the host.

namespace type {
constexpr std::uint32_t kForm = 0, kSound = 0x0F, kMagicEffect = 0x12, kEnchantment = 0x15, kSpell = 0x16,
                        kArmor = 0x1A, kLight = 0x1F, kLeveled = 0x35, kWeather = 0x36, kPerk = 0x5C,
                        kDescriptor = 0x80;
// The codes random picks draw from. MakeRecords makes at least one form of each, so a pick from
// this list has candidates in forms_; a new code here needs records there too.
constexpr std::uint32_t kAll[] = {kForm, kSound, kMagicEffect, kEnchantment, kSpell, kArmor,
                                  kLight, kLeveled, kWeather, kPerk, kDescriptor};
}  // namespace type

namespace cell {
// Words up to 15 are basic types. A larger word is the address of a class info, with the low bit
// set for an array of that class: for a class info at 0x1000, 0x1000 is the object type and 0x1001
// the array type. This needs class infos at even addresses.
constexpr ScriptTypeId kNone = 0, kObject = 1, kString = 2, kInt = 3, kFloat = 4, kBool = 5, kObjectArray = 11,
                       kFloatArray = 14, kLastBasic = 15;
// Folds class words into the two object kinds so that callers can test for an object without
// knowing its class; basic words come back unchanged.
ScriptTypeId BaseKind(ScriptTypeId t) { return t <= kLastBasic ? t : (t & 1) ? kObjectArray : kObject; }
bool IsArrayType(ScriptTypeId t) { return (t >= 11 && t <= 15) || (t > kLastBasic && (t & 1)); }
}  // namespace cell

// The boundary is inclusive: 0xFF000000 counts as a run-time identifier and 0xFEFFFFFF does not.
// CallOnce uses it to decide whether DeletePersistentEnch may delete or write at all.
constexpr std::uint32_t kFirstRuntimeId = 0xFF000000u;
// Elements are 8-byte cells starting at +0x14, so element 2 lies at 0x14 + 16 = 0x24.
constexpr std::uint32_t kArrayCount = 0x08, kArrayElements = 0x14;
constexpr std::uint32_t kIdentityHandle = 0x10;
constexpr std::uint32_t kMovementTableFloats = 11;
// Eleven floats after a head of 0x18 bytes make 0x44 bytes, so the record ends with the last float
// that SetMovementType may write.
constexpr std::uint32_t kMovementRecordSize = 0x18 + 4 * kMovementTableFloats;
// CallOnce compares these two with the words handed to the run-time cast, in this order: from the
// general form type to the movement type.
constexpr std::uint32_t kTESFormTypeRecord = 0x0123B000, kMovementTypeFormTypeRecord = 0x01256CA8;

// Sizes of the records made here: each ends right after the last field any
// function may touch, so a write past a field shows in the guard bytes.
constexpr std::uint32_t kSpellSize = 0x90, kEntrySize = 0x18, kMagicEffectSize = 0xE4, kSoundSize = 0x24,
                        kSmallFormSize = 0x10, kLightSize = 0xB4, kWeatherSize = 0x56C, kLeveledSize = 0x2C,
                        kLeveledEntrySize = 12, kArmorSize = 0x124, kPlainFormSize = 0x20;

// ------------------------------------------------------------------ what a function may write

// Where a rule's spans lie: the records a call reaches through its arguments.
enum class Place {
    kForm,                // the form argument itself
    kEffectEntries,       // each effect entry of the spell argument
    kMovementTable,       // the record the run-time cast answers for the form argument
    kLeveledEntries,      // each entry of the leveled list argument
    kEnchantmentEntries,  // the manager's list entries holding the run-time enchantment argument
    kMergeTarget,         // the target spell, when the merge is not refused
    kMergedEntries,       // the target's entries 0 to total - 1, when the merge is not refused
};

// `count` fields of `width` bytes back to back from `offset`.
struct Span {
    // {0x94, 3, 4} stands for three separate fields at 0x94, 0x98 and 0x9C. The split matters for
    // rules marked single, which count changed fields and not changed bytes.
    std::uint32_t offset, count, width;
};

struct WriteRule {
    // Matched by name against the function being called. Several rules may name one function, and
    // their fields are then joined. A function that no rule names may change no record at all, so
    // a new setter has to be added to the table.
    const char* function;
    Place place;
    unsigned arg;
    std::vector<Span> spans;
    bool single;  // the call changes at most one of the fields
};

const std::vector<WriteRule>& WriteRules() {
    // The spans are exact, not rounded up to words. For the weather they are six bytes from 0x558,
    // a 16-bit field at 0x55E, two words from 0x560 and four bytes from 0x568, which ends at
    // 0x56C, the size of the record. A setter that stores a whole word into one of the byte fields
    // therefore touches bytes of its neighbours and is seen to change more than one field.
    static const std::vector<WriteRule> rules = {
        {"SetNthLevelItemCount", Place::kLeveledEntries, 0, {{0x04, 1, 2}}, true},
        {"DeletePersistentEnch", Place::kEnchantmentEntries, 0, {{0x04, 1, 4}}, false},
        {"SetLightDuration", Place::kForm, 0, {{0x78, 1, 4}}, true},
        {"SetLightRadius", Place::kForm, 0, {{0x7C, 1, 4}}, true},
        {"SetLightInt", Place::kForm, 0, {{0x78, 5, 4}, {0x94, 3, 4}, {0xA8, 3, 4}}, true},
        {"SetMovementType", Place::kMovementTable, 0, {{0x18, kMovementTableFloats, 4}}, true},
        {"SetWeatherInt", Place::kForm, 0, {{0x558, 6, 1}, {0x55E, 1, 2}, {0x560, 2, 4}, {0x568, 4, 1}}, true},
        {"SetSoundDescriptor", Place::kForm, 0, {{0x20, 1, 4}}, true},
        {"SetSpellNthMagicEffect", Place::kEffectEntries, 0, {{0x0C, 1, 4}}, true},
        {"SetSpellNthMagicEffectMagnitude", Place::kEffectEntries, 0, {{0x00, 1, 4}}, true},
        {"SetSpellNthMagicEffectDuration", Place::kEffectEntries, 0, {{0x08, 1, 4}}, true},
        {"SetSpellNthMagicEffectArea", Place::kEffectEntries, 0, {{0x04, 1, 4}}, true},
        {"SetSpellNthMagicEffectCost", Place::kEffectEntries, 0, {{0x10, 1, 4}}, true},
        {"SetSpellType", Place::kForm, 0, {{0x74, 1, 4}}, true},
        {"SetSpellCastType", Place::kForm, 0, {{0x7C, 1, 4}}, true},
        {"SetSpellCastTime", Place::kForm, 0, {{0x78, 1, 4}}, true},
        {"SetSpellChargeTime", Place::kForm, 0, {{0x84, 1, 4}}, true},
        {"SetSpellDelivery", Place::kForm, 0, {{0x80, 1, 4}}, true},
        {"SetSpellPerk", Place::kForm, 0, {{0x8C, 1, 4}}, true},
        {"SetMagickaCost", Place::kForm, 0, {{0x6C, 1, 4}}, true},
        // Not the word at +0x70, the charge time at +0x84 nor the word at +0x88.
        {"MergeSpells", Place::kMergeTarget, 0, {{0x40, 1, 4}, {0x6C, 1, 4}, {0x74, 4, 4}, {0x8C, 1, 4}}, false},
        {"MergeSpells", Place::kMergedEntries, 0, {{0x00, 6, 4}}, false},
    };
    return rules;
}

// Host routines a function may call beyond those its signature brings.
struct RoutineRule {
    // Each pair admits one more routine for one function. Both are compared as text, the second
    // with the name the host recorded, so the spelling has to match the host's.
    const char* function;
    const char* routine;
};
constexpr RoutineRule kExtraRoutines[] = {
    {"StringDecimals", "StringRefConstruct"},
    {"GetMovementType", "HostDynamicCast"},
    {"SetMovementType", "HostDynamicCast"},
    {"DeletePersistent", "PersistentFormManager::DeleteForm"},
    {"DeletePersistentEnch", "PersistentFormManager::DeleteForm"},
};

// What any call may ask of the host: its arguments and the release of the
// result cell's old content.
const char* const kCallRoutines[] = {"HostArgBaseIndex", "HostArgValueAt", "ScriptValueRelease"};
// Reading a form argument or a form array element.
const char* const kFormArgumentRoutines[] = {"HandlePolicy::IsHandleOfType", "HandlePolicy::IsHandleValid",
                                             "HandlePolicy::ResolveHandle"};
// Recognising an array of a script class.
const char* const kClassArrayRoutines[] = {"ScriptRegistry::ClassInfoForType"};
// Used for two cases in CallOnce: a function with a String parameter and one with a String result.
const char* const kStringRoutines[] = {"StringRefAssign"};
// Returning a form: finding or making its script object.
const char* const kFormResultRoutines[] = {
    "ScriptRegistry::ClassInfoForType", "ScriptRegistry::HandlePolicyOf", "HandlePolicy::MakeHandle",
    "ScriptRegistry::FindBoundObject",  "ScriptRegistry::CreateObject",   "ScriptRegistry::FormTypeOfClass",
    "HandlePolicy::IsHandleOfType",     "HandlePolicy::InvalidHandle",    "ScriptRegistry::BindPolicyOf",
    "BindIdentityToHandle",             "ScriptValueCopy",                "HandlePolicy::RetainHandle",
    "HandlePolicy::ReleaseHandle",      "ScriptIdentityDestruct",         "HostHeapFree",
};

// The basic kObject is no class type here, nor is kObjectArray a class array. Both tests need a
// word above 15, that is a class info's address, and CallOnce relies on that before it reads the
// word as one.
bool IsClassType(ScriptTypeId t) { return t > cell::kLastBasic && !(t & 1); }
bool IsClassArrayType(ScriptTypeId t) { return t > cell::kLastBasic && (t & 1); }

}  // namespace

// ------------------------------------------------------------------ session

Session::~Session() {
    // A session left early still destroys the added functions. What Finish reports from here goes
    // into failures_, which ends with the session, so a caller who wants those messages has to
    // call Finish first and read them.
    if (!finished_) Finish();
}

// Collects instead of stopping, so one call can report several broken contracts. The text in front
// is the phase or the full description of the call, set before anything can fail in it.
void Session::Fail(const std::string& what) { failures_.push_back(context_ + ": " + what); }

// The order of the lists in forms_ carries meaning: ObjectOf takes the last spell as the one with
// room for a merge. The name is kept by address for the failure messages.
std::uint8_t* Session::AddForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId,
                               const std::string& name) {
    std::uint8_t* form = host_.NewForm(formType, size, formId);
    forms_[formType].push_back(form);
    names_[form] = name;
    return form;
}

// A block is named for messages but enters no list in forms_, so it is never picked as an
// argument. A size of 0 is asked for too, for lists that exist but hold nothing.
std::uint8_t* Session::AddBlock(std::uint32_t size, const std::string& name) {
    std::uint8_t* block = host_.NewBlock(size);
    names_[block] = name;
    return block;
}

// A record without a name still shows its address, as in "@0x1234", so a stray pointer can be told
// from null.
std::string Session::NameOf(const void* record) const {
    if (!record) return "null";
    auto it = names_.find(record);
    return it != names_.end() ? it->second : "@" + Hex(Word(record));
}

// The plugin keeps the loader's interface record it was given, so the loader
// outlives each session.
static std::unique_ptr<sim::Loader> theLoader;

void Session::Start(Choices& c, std::span<const CallbackSwap> swaps) {
    // The tables cleared below hold addresses of the last world's records and functions, so none
    // of them may outlive this reset.
    host_.Reset();
    context_ = "start";
    failures_.clear();
    forms_.clear();
    loose_.clear();
    names_.clear();
    functions_.clear();
    callIndex_ = 0;
    finished_ = false;
    theLoader = std::make_unique<sim::Loader>();
    PluginIdentity identity{};
    // The three steps run in this order and the first refusal ends them. Start then returns before
    // any record is made and with no functions, so CallOnce answers false and the failure stands
    // alone.
    if (!theLoader->Query(&identity) || !theLoader->Load() || !theLoader->Register(host_.Registry())) {
        Fail("the plugin refused to start");
        return;
    }
    // The signature is read from each function object itself, not from a list kept here, so
    // argument types and the expected result follow what the plugin declared.
    for (IFunction* f : host_.AddedFunctions()) {
        if (!f) continue;
        Registered r;
        r.function = f;
        const auto* name = reinterpret_cast<const StringCache::Ref*>(sim::CallSlot(f, 1));
        r.name = name && name->data ? name->data : "";
        const auto count = static_cast<std::uint32_t>(sim::CallSlot(f, 5));
        const std::uint8_t* table = PtrAt(f, 0x18);
        // A table entry takes 8 bytes with the type word at +4, so the type of the third parameter
        // is read at 0x14.
        for (std::uint32_t i = 0; i < count; ++i) r.params.push_back(U32(table, 8 * i + 4));
        // A filler that is not 0: a slot that stored nothing would otherwise pass for a function
        // declared to return nothing.
        std::uint32_t result = 0xEEEEEEEE;
        sim::CallSlot(f, 4, {Word(&result)});
        r.result = result;
        // Only the callback word is replaced. Name, parameters and result stay as registered, so
        // the checks for that name are applied to the swapped callback. CallOnce copies the object
        // later, so the swap itself does not count as a change.
        for (const auto& [swapped, callback] : swaps)
            if (r.name == swapped) PutPtr(f, 0x2C, callback);  // the object's callback word
        functions_.push_back(std::move(r));
    }
    if (functions_.empty()) Fail("no function registered");
    MakeRecords(c);

    // Now and then a registry that cannot make or describe script objects.
    sim::FaultPlan& faults = host_.Faults();
    // Each fault takes one value of 16, so with even draws 5 worlds in 16 have a faulty registry
    // and the rest a working one. The plan is set after the records, whose making needs the
    // registry. CallOnce reads the plan back and accepts a None result or an unrecognised array
    // where the fault explains it.
    switch (c.Below(16)) {
        case 0: faults.classInfoMissing = {type::kSpell}; break;
        case 1: faults.classInfoMissing = {type::kArmor}; break;
        case 2: faults.classInfoForTypeFails = true; break;
        case 3: faults.createObjectFails = true; break;
        case 4: faults.createObjectGivesNull = true; break;
        default: break;
    }
    // Calls and objections from the setup are left behind here, so later checks look only at what
    // comes after this point.
    host_.ClearCalls();
    seenViolations_ = host_.Violations().size();
}

// Fills the world from the bottom up: descriptors before the sounds that name them, sounds before
// effects, effects and perks before spells. The order is needed because a pick from an empty list
// gives null, and a link to a kind not made yet would thus be null in each world. Moving or adding
// a draw changes all that follows it, so a known seed then gives another world.
void Session::MakeRecords(Choices& c) {
    // Both ends are included: count(1, 3) gives 1, 2 or 3. The loops below call it in their
    // initialiser, so the number is drawn once.
    auto count = [&](std::uint32_t low, std::uint32_t high) { return low + c.Below(high - low + 1); };
    // One identifier in four is forced into 0xFF000000 to 0xFF000FFF, since a plain random word
    // starts with 0xFF only once in 256.
    auto formId = [&] { return c.OneIn(4) ? 0xFF000000u + c.Below(0x1000) : c.Word(); };
    // An empty list gives null without drawing. Otherwise null comes once in nullOneIn, so a link
    // in a record is now and then unset.
    auto pickOrNull = [&](std::uint32_t formType, std::uint32_t nullOneIn) -> std::uint8_t* {
        const auto& list = forms_[formType];
        if (list.empty() || c.OneIn(nullOneIn)) return nullptr;
        return c.Pick(list);
    };

    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) AddForm(type::kSound, kSoundSize, formId(), "sound#" + std::to_string(i));
    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i)
        AddForm(type::kDescriptor, kSmallFormSize, formId(), "descriptor#" + std::to_string(i));
    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i) AddForm(type::kPerk, kSmallFormSize, formId(), "perk#" + std::to_string(i));
    for (auto* sound : forms_[type::kSound]) PutPtr(sound, 0x20, pickOrNull(type::kDescriptor, 3));

    // Magic effects with random flags and codes, and 0 to 3 sound entries.
    for (std::uint32_t i = 0, n = count(2, 4); i < n; ++i) {
        const std::string name = "effect#" + std::to_string(i);
        std::uint8_t* e = AddForm(type::kMagicEffect, kMagicEffectSize, formId(), name);
        // The two bits in 0x600 are cleared first and then set one by one, each in a third of the
        // effects. Left to the random word they would be set about half the time whenever flags
        // are random, and never when flags start at 0.
        std::uint32_t flags = c.OneIn(2) ? 0 : c.Word() & ~0x600u;
        if (c.OneIn(3)) flags |= 0x400;
        if (c.OneIn(3)) flags |= 0x200;
        PutU32(e, 0x08, flags);
        PutU32(e, 0x38, c.OneIn(2) ? (c.OneIn(2) ? 0x2u : 0u) : c.Word());
        PutU32(e, 0x44, c.OneIn(8) ? c.Word() : c.Below(26));
        static const std::uint32_t kCodes78[] = {0, 4, 5, 34, 1, 2, 33, 35};
        PutU32(e, 0x78, c.OneIn(8) ? c.Word() : c.Pick(kCodes78));
        // The value 1 stands three times to weight the pick: it comes in three of five draws from
        // this table.
        static const std::uint32_t kCodes88[] = {1, 1, 1, 0, 2};
        PutU32(e, 0x88, c.OneIn(8) ? c.Word() : c.Pick(kCodes88));
        const std::uint32_t sounds = c.Below(4);
        // An effect without sounds gets either a null list or a block of length 0, as both are
        // ways to be empty. With sounds there must be a block, which the loop below fills.
        std::uint8_t* list = sounds || c.OneIn(2) ? AddBlock(8 * sounds, name + ".sounds") : nullptr;
        for (std::uint32_t k = 0; k < sounds; ++k) {
            PutU32(list, 8 * k, c.OneIn(6) ? c.Word() : c.Below(4));
            PutPtr(list, 8 * k + 4, pickOrNull(type::kSound, 5));
        }
        PutPtr(e, 0xD8, list);
        PutU32(e, 0xE0, sounds);
    }

    // Spells with 0 to 4 effect entries, the count matching the list, and one
    // with room for a merge of several.
    for (std::uint32_t i = 0, n = count(3, 6); i <= n; ++i) {
        // The loop runs one step beyond n, and that last step makes the large spell. It has to
        // stay the last spell added, because ObjectOf finds it by its position.
        const std::string name = i < n ? "spell#" + std::to_string(i) : "spell#large";
        std::uint8_t* s = AddForm(type::kSpell, kSpellSize, formId(), name);
        // Usual spells hold 0 to 4 entries and the large one 8 to 12. Two sources of 4 entries
        // each thus fit the large spell in any world, while a usual target is often too small, so
        // both outcomes of a merge occur.
        const std::uint32_t entries = i < n ? c.Below(5) : 8 + c.Below(5);
        std::uint8_t* list = entries || c.OneIn(2) ? AddBlock(4 * entries, name + ".effects") : nullptr;
        for (std::uint32_t k = 0; k < entries; ++k) {
            // Each entry is a record of its own and the list holds only its address. A write past
            // the end of one entry therefore meets guard bytes and not the next entry.
            std::uint8_t* entry = AddBlock(kEntrySize, name + ".entry" + std::to_string(k));
            PutF32(entry, 0x00, RandomFloat(c));
            PutU32(entry, 0x04, RandomInt(c));
            PutU32(entry, 0x08, RandomInt(c));
            PutPtr(entry, 0x0C, pickOrNull(type::kMagicEffect, 6));
            PutF32(entry, 0x10, RandomFloat(c));
            PutU32(entry, 0x14, c.Word());
            PutPtr(list, 4 * k, entry);
        }
        PutPtr(s, 0x34, list);
        // The count matches the list exactly. CallOnce walks the entries by this count, so a
        // larger one would make the check itself read past the list.
        PutU32(s, 0x3C, entries);
        PutU32(s, 0x40, c.OneIn(2) ? 0 : c.OneIn(2) ? 1 : c.Word());
        PutU32(s, 0x6C, RandomInt(c));
        static const std::uint32_t kSmallCodes[] = {0, 1, 2, 3, 0xFFFFFFFF};
        PutU32(s, 0x74, c.OneIn(4) ? c.Word() : c.Pick(kSmallCodes));
        PutF32(s, 0x78, RandomFloat(c));
        PutU32(s, 0x7C, c.OneIn(4) ? c.Word() : c.Pick(kSmallCodes));
        PutU32(s, 0x80, c.OneIn(4) ? c.Word() : c.Pick(kSmallCodes));
        PutF32(s, 0x84, RandomFloat(c));
        PutU32(s, 0x88, c.Word());
        PutPtr(s, 0x8C, pickOrNull(type::kPerk, 2));
    }

    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i) {
        std::uint8_t* light = AddForm(type::kLight, kLightSize, formId(), "light#" + std::to_string(i));
        // Fills 15 words from 0x78 to the end, of which the rule for SetLightInt covers 11. The
        // four between its spans, at 0x8C, 0x90, 0xA0 and 0xA4, hold random values too, so code
        // that clears or overwrites them leaves a difference.
        for (std::uint32_t o = 0x78; o < kLightSize; o += 4) PutU32(light, o, RandomInt(c));
    }
    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i) {
        std::uint8_t* weather = AddForm(type::kWeather, kWeatherSize, formId(), "weather#" + std::to_string(i));
        for (std::uint32_t o = 0x558; o < 0x56C; o += 4) PutU32(weather, o, c.Word());
    }

    // Leveled lists with 0 to 5 entries.
    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) {
        const std::string name = "leveled#" + std::to_string(i);
        std::uint8_t* list = AddForm(type::kLeveled, kLeveledSize, formId(), name);
        const std::uint32_t entries = c.Below(6);
        std::uint8_t* block = entries || c.OneIn(2) ? AddBlock(kLeveledEntrySize * entries, name + ".entries") : nullptr;
        for (std::uint32_t k = 0; k < entries; ++k) {
            PutU32(block, kLeveledEntrySize * k, c.Word());
            // The count at +4 is 16 bits wide, and another 16-bit field follows at +6 which no
            // rule allows to change. With a random value there, a 32-bit store of a small count
            // would nearly always show.
            PutU16(block, kLeveledEntrySize * k + 4, static_cast<std::uint16_t>(c.Word()));
            PutU16(block, kLeveledEntrySize * k + 6, static_cast<std::uint16_t>(c.Word()));
            PutU32(block, kLeveledEntrySize * k + 8, c.Word());
        }
        PutPtr(list, 0x24, block);
        // The count is a single byte in the form, read back as such by CallOnce; with at most 5
        // entries it cannot be cut.
        list[0x2A] = static_cast<std::uint8_t>(entries);
    }

    // Armors, some with a template (itself now and then).
    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) AddForm(type::kArmor, kArmorSize, formId(), "armor#" + std::to_string(i));
    // Linked only once all armors exist, so a template may come before or after its user, and
    // chains can close into a ring.
    for (auto* armor : forms_[type::kArmor]) PutPtr(armor, 0x120, pickOrNull(type::kArmor, 3));

    // Enchantments with identifiers around the first run-time identifier, in
    // the manager's lists with random counts.
    static const std::uint32_t kEnchantmentIds[] = {0xFEFFFFFF, 0xFF000000, 0xFF000001, 0xFF7FFFFF,
                                                    0xFFFFFFFF, 0x00012EB7, 0x80000000};
    for (std::uint32_t i = 0, n = count(1, 4); i < n; ++i)
        AddForm(type::kEnchantment, kSmallFormSize, c.OneIn(4) ? c.Word() : c.Pick(kEnchantmentIds),
                "enchantment#" + std::to_string(i));
    // Picks with repetition, so one enchantment can stand several times in a list and in both
    // lists. One entry in eight is a spell, a form of another type. Counts include 0 and -1 and,
    // one time in six, any word.
    auto enchantmentList = [&] {
        std::vector<std::pair<const void*, std::int32_t>> list;
        static const std::int32_t kCounts[] = {1, 1, 2, 3, 0, -1};
        for (std::uint32_t k = 0, n = c.Below(5); k < n; ++k) {
            const void* form = c.OneIn(8) ? static_cast<const void*>(c.Pick(forms_[type::kSpell]))
                                          : static_cast<const void*>(c.Pick(forms_[type::kEnchantment]));
            list.emplace_back(form, c.OneIn(6) ? static_cast<std::int32_t>(c.Word()) : c.Pick(kCounts));
        }
        return list;
    };
    // Drawn in two statements because the order in which a call's arguments are evaluated is not
    // fixed; inside the call below, one seed could fill the lists differently from one compiler to
    // the next.
    const auto weapon = enchantmentList();
    const auto armor = enchantmentList();
    host_.SetEnchantmentLists(weapon, armor);
    // The host makes the blocks behind these two lists, so they have no name from AddBlock and
    // would show only as addresses in a message.
    names_[PtrAt(host_.Manager(), 0x04)] = "weapon enchantment list";
    names_[PtrAt(host_.Manager(), 0x10)] = "armor enchantment list";

    // Plain forms, some of them movement types.
    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) {
        const std::string name = "form#" + std::to_string(i);
        std::uint8_t* form = AddForm(type::kForm, kPlainFormSize, formId(), name);
        // A third of the plain forms get no movement record. For them the place of the movement
        // rule stays empty, and SetMovementType may then change nothing.
        if (!c.OneIn(3)) {
            std::uint8_t* movement = host_.MakeMovementType(form, kMovementRecordSize);
            names_[movement] = name + ".movement";
            for (std::uint32_t k = 0; k < kMovementTableFloats; ++k) PutF32(movement, 0x18 + 4 * k, RandomFloat(c));
        }
    }

    // Script objects: most forms already have one; some are deleted.
    for (auto& [formType, list] : forms_) {
        for (auto* form : list) {
            // Having an object and being deleted are drawn separately, so each combination occurs.
            // A form without one is still a candidate: GetArmorTemplate must then have its object
            // made during the call, which CallOnce accounts for.
            if (!c.OneIn(4)) host_.IdentityFor(form);
            if (c.OneIn(12)) host_.Invalidate(form);
        }
    }
    // Identities bound to no form: of a class, of no class, with a handle
    // that names nothing.
    for (std::uint32_t i = 0; i < 2; ++i) loose_.push_back(host_.CreateIdentity(host_.ClassInfo(c.Pick(type::kAll))));
    // By now loose_ holds two identities of random classes; this one becomes loose#2 in messages
    // and the one with the odd handle loose#3.
    loose_.push_back(host_.CreateIdentity(nullptr));
    ScriptObjectIdentity* junk = host_.CreateIdentity(host_.ClassInfo(c.Pick(type::kAll)));
    junk->handle = 0x0001000000FFFFF0ull;
    loose_.push_back(junk);
}

// ------------------------------------------------------------------ values

std::uint32_t Session::RandomInt(Choices& c) {
    static const std::uint32_t kSpecial[] = {0,          1,          2,          3,          5,          10,
                                             11,         12,         13,         255,        256,        300,
                                             65535,      65536,      65541,      0x7FFFFFFF, 0x80000000, 0xFEFFFFFF,
                                             0xFF000000, 0xFFFFFFFE, 0xFFFFFFFF};
    // Half the values are below 16, where indexes and small codes lie. A quarter come from the
    // table, whose entries change when cut to fewer bits: 65541 becomes 5 in 16 bits and 256
    // becomes 0 in 8. The last quarter is any word.
    switch (c.Below(4)) {
        case 0: return c.Below(8);
        case 1: return c.Below(16);
        case 2: return c.Pick(kSpecial);
        default: return c.Word();
    }
}

float Session::RandomFloat(Choices& c) {
    using limits = std::numeric_limits<float>;
    // Many entries sit at the edges of number conversions. 2147483648 is one more than a signed
    // 32-bit integer holds, 4294967296 is 2 to the 32nd, 9.3e18 is beyond a signed 64-bit integer,
    // and 16777217 has no exact float and is stored as 16777216.
    static const float kSpecial[] = {
        0.0f,          -0.0f,          1.0f,          -1.0f,       0.5f,          -0.5f,          1.5f,
        2.0f,          2.5f,           3.5f,          3.7f,        3.99f,         10.0f,          16777217.0f,
        2147483648.0f, 4294967296.0f,  6442450944.0f, 1e20f,       -1e20f,        9.3e18f,        -9.3e18f,
        limits::max(), -limits::max(), limits::min(), limits::denorm_min(),       limits::infinity(),
        -limits::infinity(),            limits::quiet_NaN(),        -limits::quiet_NaN()};
    switch (c.Below(4)) {
        case 0: return c.Pick(kSpecial);
        // Any bit pattern, which includes NaNs with odd payloads and denormals.
        case 1: return std::bit_cast<float>(c.Word());
        // Half the draws are plain numbers from -20.00 to 20.00 in steps of a hundredth: 2370
        // becomes 370 / 100 = 3.7.
        default: return static_cast<float>(static_cast<int>(c.Below(4001)) - 2000) / 100.0f;
    }
}

std::string Session::RandomText(Choices& c) {
    static const char* const kTexts[] = {"",      " ",      "   ",       "\t\n",   "ff",     "FF",    "0x1A",
                                         "0X1a",  "  7f",   "0x",        "0xg",    "-1",     "+1",    "-",
                                         "+",     "-0x10",  "FFFFFFFF",  "123456789", "1g",  "g",     "3.14159",
                                         "3.1",   "42",     "1.",        ".",      "..",     ".5",    "1.2.3",
                                         "-0.125", "0.0001", "1e5",      "nan",    "-.",     " .5 "};
    static const char kHex[] = "0123456789abcdefABCDEF";
    static const char kMixed[] = " .0123456789abcdefxXg-+\t";
    std::string s;
    switch (c.Below(4)) {
        case 0:
        case 1: return c.Pick(kTexts);
        case 2: {
            if (c.OneIn(2)) s = c.OneIn(2) ? "0x" : "  -";
            // 9 to 40 digits, so the text has more digits than the 8 that fill a 32-bit word. The
            // size less one keeps the terminator of kHex out of the picks.
            for (std::uint32_t i = 0, n = 9 + c.Below(32); i < n; ++i) s += kHex[c.Below(sizeof kHex - 1)];
            return s;
        }
        default: {
            // Mostly 0 to 24 characters, and one time in six 200 to 399, to reach past short fixed
            // lengths.
            const std::uint32_t n = c.OneIn(6) ? 200 + c.Below(200) : c.Below(25);
            for (std::uint32_t i = 0; i < n; ++i) s += kMixed[c.Below(sizeof kMixed - 1)];
            return s;
        }
    }
}

// An identity for an object cell: a form's (made if needed) or a loose one.
static ScriptObjectIdentity* AnyIdentity(Choices& c, sim::Host& host,
                                         const std::map<std::uint32_t, std::vector<std::uint8_t*>>& forms,
                                         const std::vector<ScriptObjectIdentity*>& loose) {
    if (!loose.empty() && c.OneIn(4)) return c.Pick(loose);
    std::vector<std::uint8_t*> all;
    // The map is ordered by type code and each list by creation, so the index drawn names the same
    // form in each run of a seed. An order by address would not give that.
    for (const auto& [t, list] : forms) all.insert(all.end(), list.begin(), list.end());
    if (all.empty()) return nullptr;
    return host.IdentityFor(c.Pick(all));
}

ScriptValue Session::ObjectOf(Choices& c, std::uint32_t formType) {
    std::vector<std::uint8_t*> candidates;
    // For a parameter of the general form type, half the draws come from plain forms alone, since
    // those carry the movement records and would be rare among all forms. The other half takes a
    // form of any type.
    if (formType == type::kForm && c.OneIn(2)) {
        candidates = forms_[type::kForm];
    } else if (formType == type::kForm) {
        for (const auto& [t, list] : forms_) candidates.insert(candidates.end(), list.begin(), list.end());
    } else if (auto it = forms_.find(formType); it != forms_.end()) {
        candidates = it->second;
    }
    if (candidates.empty() || c.OneIn(10)) return sim::Host::NoneCell();
    // The spell with room for a merge, often.
    if (formType == type::kSpell && c.OneIn(2)) return host_.ObjectCell(candidates.back());
    return host_.ObjectCell(c.Pick(candidates));
}

ScriptValue Session::ArrayOf(Choices& c, ScriptTypeId arrayType, std::uint32_t length, ScriptTypeId elementDeclared,
                             int depth) {
    std::vector<ScriptValue> elements;
    for (std::uint32_t i = 0; i < length; ++i) {
        // One element in ten is a cell of any kind, so a function cannot count on the elements
        // matching the array's type. With kNone as the declared type each element is such a cell.
        if (elementDeclared != cell::kNone && !c.OneIn(10)) {
            // A length of its own for each element, so that building one never alters the length
            // shared by the call's array arguments.
            std::uint32_t none = 0xFFFFFFFF;
            elements.push_back(TypedCell(c, elementDeclared, &none));
        } else {
            // The depth grows by one here, and from depth 1 RandomCell gives only null arrays.
            // That ends the recursion: an array may hold array cells, but no filled ones.
            elements.push_back(RandomCell(c, depth + 1));
        }
    }
    return host_.ArrayCell(arrayType, elements);
}

ScriptValue Session::RandomCell(Choices& c, int depth) {
    // Type word and identity are drawn apart, so a cell can claim one class while its form is of
    // another, or carry a loose identity.
    const auto identityCell = [&](ScriptTypeId typeWord) -> ScriptValue {
        ScriptObjectIdentity* identity = c.OneIn(6) ? nullptr : AnyIdentity(c, host_, forms_, loose_);
        if (identity) host_.HostRetain(identity);  // the cell's count
        return {typeWord, Word(identity)};
    };
    switch (c.Below(13)) {
        case 0: return sim::Host::NoneCell();
        case 1: return identityCell(cell::kObject);
        case 2: return identityCell(Word(host_.ClassInfo(c.Pick(type::kAll))));
        case 3: return c.OneIn(8) ? ScriptValue{cell::kString, 0} : host_.StringCell(RandomText(c));
        case 4: return sim::Host::IntCell(RandomInt(c));
        case 5: return sim::Host::FloatCell(RandomFloat(c));
        case 6: {
            // Words on which a byte test and a word test disagree are included: 0x100 is not zero
            // but its low byte is, and 0xFFFFFF01 has a low byte of 1 with more bits set above.
            static const std::uint32_t kBools[] = {0, 1, 2, 0xFF, 0x100, 0xFFFFFF01};
            return {cell::kBool, c.OneIn(4) ? c.Word() : c.Pick(kBools)};
        }
        case 7: return {6 + c.Below(5), c.Word()};  // type words no value carries
        case 8:
        case 9: {
            const ScriptTypeId t = 11 + c.Below(5);
            if (depth > 0 || c.OneIn(8)) return {t, 0};
            static const ScriptTypeId kElement[] = {cell::kNone, cell::kString, cell::kInt, cell::kFloat, cell::kBool};
            // The table is indexed from type 11: an array of type 14 gets floats, one of type 11
            // cells of any kind.
            return ArrayOf(c, t, c.Below(9), kElement[t - 11], depth);
        }
        case 10: {
            const std::uint32_t formType = c.Pick(type::kAll);
            // The low bit turns the class word into the word for an array of that class; the plain
            // word goes along as the element type.
            const ScriptTypeId t = Word(host_.ClassInfo(formType)) | 1;
            if (depth > 0 || c.OneIn(8)) return {t, 0};
            return ArrayOf(c, t, c.Below(9), Word(host_.ClassInfo(formType)), depth);
        }
        default: return ObjectOf(c, c.Pick(type::kAll));
    }
}

ScriptValue Session::TypedCell(Choices& c, ScriptTypeId declared, std::uint32_t* lastArrayLength) {
    auto length = [&](std::uint32_t usual) {
        // 0xFFFFFFFF means no array so far. The first array sets the length and each later one
        // keeps it nine times in ten, since functions with parallel arrays do their work only when
        // the lengths agree. For MergeSpells the three factor arrays all follow the sources in
        // about 0.9 x 0.9 x 0.9 = 73 of 100 well-typed calls; independent lengths would seldom
        // match.
        std::uint32_t n = *lastArrayLength != 0xFFFFFFFF && !c.OneIn(10) ? *lastArrayLength : usual;
        *lastArrayLength = n;
        return n;
    };
    switch (declared) {
        case cell::kString:
            return c.OneIn(10) ? ScriptValue{cell::kString, 0} : host_.StringCell(RandomText(c));
        case cell::kInt: return sim::Host::IntCell(RandomInt(c));
        case cell::kFloat: return sim::Host::FloatCell(RandomFloat(c));
        // Only 0 or 1, the values of a proper Bool; the odd words come from RandomCell.
        case cell::kBool: return {cell::kBool, c.Below(2)};
        case cell::kFloatArray: return ArrayOf(c, declared, length(c.Below(9)), cell::kFloat, 1);
        default: break;
    }
    if (declared >= 11 && declared <= 15) return ArrayOf(c, declared, length(c.Below(9)), cell::kNone, 1);
    if (IsClassType(declared)) {
        // A class word is the address of its class info, so the host can name the form type. A
        // type with no forms makes ObjectOf give None.
        const std::uint32_t formType = host_.FormTypeOfClassInfo(reinterpret_cast<const ScriptClassInfo*>(declared));
        return ObjectOf(c, formType);
    }
    if (IsClassArrayType(declared))
        return ArrayOf(c, declared, length(c.OneIn(4) ? c.Below(9) : 1 + c.Below(3)), declared & ~1u, 1);
    // Reached for types that fix no kind of value here, such as kNone or kObject: any cell will
    // do.
    return RandomCell(c, 0);
}

std::string Session::Describe(const ScriptValue& v) const {
    std::ostringstream out;
    auto className = [&](ScriptTypeId t) -> std::string {
        // Clears the array bit first, so one lookup serves both a class and an array of it.
        const std::uint32_t formType = host_.FormTypeOfClassInfo(reinterpret_cast<const ScriptClassInfo*>(t & ~1u));
        const char* name = formType != 0xFFFFFFFF ? host_.ClassName(formType) : nullptr;
        return name ? name : Hex(t);
    };
    auto identity = [&](std::uint32_t payload) -> std::string {
        if (!payload) return "null";
        const void* id = AsPtr(payload);
        // Loose identities are looked for before the handle is used, since their handles name no
        // form and would leave only an address in the message.
        for (std::size_t i = 0; i < loose_.size(); ++i)
            if (loose_[i] == id) return "loose#" + std::to_string(i);
        const sim::FormRecord* rec = host_.RecordByHandle(U64(id, kIdentityHandle));
        return rec ? NameOf(rec->bytes) + (rec->valid ? "" : "(deleted)") : "identity@" + Hex(payload);
    };
    switch (v.type) {
        case cell::kNone: out << "None"; if (v.payload) out << "(" << Hex(v.payload) << ")"; break;
        case cell::kObject: out << "Object(" << identity(v.payload) << ")"; break;
        case cell::kString:
            if (v.payload) out << "String(\"" << reinterpret_cast<const char*>(AsPtr(v.payload)) << "\")";
            else out << "String(null)";
            break;
        case cell::kInt: out << "Int(" << Hex(v.payload) << ")"; break;
        // Shows value and bits, because the printed number is rounded and does not tell one NaN
        // from another.
        case cell::kFloat: out << "Float(" << std::bit_cast<float>(v.payload) << "/" << Hex(v.payload) << ")"; break;
        case cell::kBool: out << "Bool(" << Hex(v.payload) << ")"; break;
        default:
            if (v.type >= 6 && v.type <= 10) {
                out << "Type" << v.type << "(" << Hex(v.payload) << ")";
            } else if (cell::IsArrayType(v.type)) {
                out << (v.type <= 15 ? "Array" + std::to_string(v.type) : className(v.type) + "[]");
                if (!v.payload) {
                    out << "(null)";
                } else {
                    const std::uint32_t n = U32(AsPtr(v.payload), kArrayCount);
                    out << "{";
                    for (std::uint32_t i = 0; i < n; ++i) {
                        ScriptValue e;
                        std::memcpy(&e, static_cast<const std::uint8_t*>(AsPtr(v.payload)) + kArrayElements + 8 * i, 8);
                        out << (i ? ", " : "") << Describe(e);
                    }
                    out << "}";
                }
            } else {
                out << className(v.type) << "(" << identity(v.payload) << ")";
            }
    }
    return out.str();
}

// ------------------------------------------------------------------ one call

namespace {

struct Unit {
    // One field a call may write. Kept in an ordered set, so a field reached by two ways, such as
    // an effect entry met twice, counts once when changed fields are counted.
    const void* record;
    std::uint32_t offset, width;
    bool operator<(const Unit& o) const {
        return std::tie(record, offset, width) < std::tie(o.record, o.offset, o.width);
    }
};

}  // namespace

bool Session::CallOnce(Choices& c, std::string_view only) {
    // Refuses without counting the call when nothing is registered or a failure is already noted:
    // the host's state may then be off, and later messages would only follow from the first.
    if (functions_.empty() || !failures_.empty()) return false;
    ++callIndex_;
    // A name that matches no function falls through to a random pick, so the default of no name
    // means any function.
    auto named = std::find_if(functions_.begin(), functions_.end(), [&](const Registered& r) { return r.name == only; });
    const Registered& fn = named != functions_.end() ? *named : c.Pick(functions_);
    ++callCounts_[fn.name];
    // Copied before the call, so the expectations below rest on the faults as they stood when it
    // began.
    const sim::FaultPlan faults = host_.Faults();

    // Arguments: in half the calls all of the declared type, in the others
    // each now and then anything a cell holds.
    std::vector<ScriptValue> args;
    std::uint32_t lastArrayLength = 0xFFFFFFFF;
    const bool wellTyped = c.OneIn(2);
    for (ScriptTypeId declared : fn.params)
        args.push_back(!wellTyped && c.OneIn(3) ? RandomCell(c, 0) : TypedCell(c, declared, &lastArrayLength));
    // The result cell is not empty in many calls. Its old content may be an object, String or
    // array whose count the call has to give back, which the balance check shows.
    const ScriptValue initial = c.OneIn(2) ? sim::Host::NoneCell() : RandomCell(c, 0);
    // An offset of 0 to 5 that the function must ask for and hand on unchanged with each argument
    // request; the check of the recorded calls compares it.
    const std::uint32_t base = c.Below(6);
    {
        // Written before the dispatch, so a failure shows the arguments as passed even if the call
        // deletes a form among them.
        std::ostringstream out;
        out << "call " << callIndex_ << ": " << fn.name << "(";
        for (std::size_t i = 0; i < args.size(); ++i) out << (i ? ", " : "") << Describe(args[i]);
        out << ") into " << Describe(initial) << ", base " << base;
        context_ = out.str();
    }

    // ---- what the arguments name, as the host sees them
    auto resolve = [&](const ScriptValue& v, std::uint32_t formType) -> std::uint8_t* {
        // Looks at the form behind the handle and not at the class the cell claims: a cell typed
        // as armor that holds a spell's identity resolves as a spell. Null, deleted forms and
        // handles that name nothing give null, and the general form type accepts a form of any
        // type.
        if (cell::BaseKind(v.type) != cell::kObject || v.payload == 0) return nullptr;
        const sim::FormRecord* rec = host_.RecordByHandle(U64(AsPtr(v.payload), kIdentityHandle));
        if (!rec || !rec->valid || (formType != type::kForm && rec->formType != formType)) return nullptr;
        return rec->bytes;
    };
    auto formTypeOf = [&](ScriptTypeId declared) {
        return host_.FormTypeOfClassInfo(reinterpret_cast<const ScriptClassInfo*>(declared & ~1u));
    };
    auto classMissing = [&](std::uint32_t formType) {
        return faults.classInfoForTypeFails || faults.classInfoMissing.count(formType) != 0;
    };
    // The array object an array argument is read as, or null.
    auto arrayOf = [&](unsigned i) -> const std::uint8_t* {
        const ScriptTypeId declared = fn.params[i];
        const ScriptValue& v = args[i];
        // An array counts only if its type word is exactly the declared one. A class array also
        // needs the registry to describe the class: with the spell class info gone, the sources of
        // MergeSpells read as no array and the merge is refused.
        if (v.type != declared || v.payload == 0) return nullptr;
        if (IsClassArrayType(declared) && classMissing(formTypeOf(declared))) return nullptr;
        return static_cast<const std::uint8_t*>(AsPtr(v.payload));
    };
    auto element = [](const std::uint8_t* array, std::uint32_t i) {
        ScriptValue e;
        std::memcpy(&e, array + kArrayElements + 8 * i, 8);
        return e;
    };
    // Form arguments as they stand before the call (a deletion changes that).
    std::vector<std::uint8_t*> forms;
    for (std::size_t i = 0; i < args.size(); ++i)
        forms.push_back(IsClassType(fn.params[i]) ? resolve(args[i], formTypeOf(fn.params[i])) : nullptr);
    auto formArg = [&](unsigned i) -> std::uint8_t* { return i < forms.size() ? forms[i] : nullptr; };

    // The merge's outcome as the arguments decide it.
    enum class Merge { kRefused, kTooSmall, kProceeds } merge = Merge::kRefused;
    std::uint32_t mergeTotal = 0;
    bool targetAmongSources = false;
    // Predicts the outcome without running the merge. It needs a target, at least one source, and
    // the three factor arrays in arguments 2 to 4 as long as the sources; a null factor array
    // counts as length 0. The last argument does not matter to the outcome.
    if (fn.name == "MergeSpells" && args.size() == 6) {
        std::uint8_t* target = formArg(0);
        const std::uint8_t* sources = arrayOf(1);
        const std::uint32_t n = sources ? U32(sources, kArrayCount) : 0;
        bool factorsFit = true;
        for (unsigned k = 2; k <= 4; ++k) {
            const std::uint8_t* factors = arrayOf(k);
            factorsFit = factorsFit && (factors ? U32(factors, kArrayCount) : 0) == n;
        }
        if (target && n > 0 && factorsFit) {
            std::uint32_t used = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint8_t* source = resolve(element(sources, i), type::kSpell);
                // The first source that is no valid spell ends the list. With a spell of 2
                // entries, then None, then a spell of 3, one source is used and the total is 2,
                // not 5.
                if (!source) break;
                ++used;
                mergeTotal += U32(source, 0x3C);
                targetAmongSources = targetAmongSources || source == target;
            }
            // The target's own entries are overwritten, so its count must reach the total: for a
            // total of 5, a target with 4 entries is too small and one with 5 proceeds. If the
            // first source is already unusable the merge stays refused.
            if (used > 0) merge = U32(target, 0x3C) < mergeTotal ? Merge::kTooSmall : Merge::kProceeds;
        }
    }

    // ---- fields the call may write
    std::set<Unit> allowed;
    bool single = false;
    for (const WriteRule& rule : WriteRules()) {
        if (fn.name != rule.function) continue;
        single = single || rule.single;
        std::vector<std::pair<const void*, std::uint32_t>> places;  // record, base offset
        std::uint8_t* form = formArg(rule.arg);
        switch (rule.place) {
            case Place::kForm:
                if (form) places.emplace_back(form, 0);
                break;
            case Place::kEffectEntries:
            case Place::kMergedEntries:
                if (form && (rule.place == Place::kEffectEntries || merge == Merge::kProceeds)) {
                    // A merge writes entries 0 to total - 1, a setter may reach any entry of its
                    // spell. The merge case is entered only when the target has at least that many
                    // entries, so the pointers read here exist.
                    const std::uint32_t n = rule.place == Place::kEffectEntries ? U32(form, 0x3C) : mergeTotal;
                    for (std::uint32_t i = 0; i < n; ++i) places.emplace_back(PtrAt(PtrAt(form, 0x34), 4 * i), 0);
                }
                break;
            case Place::kMergeTarget:
                if (form && merge == Merge::kProceeds) places.emplace_back(form, 0);
                break;
            case Place::kMovementTable:
                if (form) {
                    if (void* movement = host_.MovementFor(form)) places.emplace_back(movement, 0);
                }
                break;
            case Place::kLeveledEntries:
                // All entries share one block, so the block is the record and the entry's position
                // the base offset: the count of entry 2 lies at 24 + 4 = 0x1C. Effect entries
                // differ, being records of their own with base 0.
                if (form)
                    for (std::uint32_t i = 0; i < form[0x2A]; ++i) places.emplace_back(PtrAt(form, 0x24), kLeveledEntrySize * i);
                break;
            case Place::kEnchantmentEntries:
                // Below the first run-time identifier no place is added, so a call on such an
                // enchantment may change no list entry.
                if (form && U32(form, 0x0C) >= kFirstRuntimeId) {
                    // The two list headers begin at +0x04 and +0x10 of the manager, each with its
                    // count 8 bytes further on. Each entry that holds the form is allowed, as it
                    // can be listed more than once.
                    for (std::uint32_t list : {0x04u, 0x10u}) {
                        const std::uint8_t* entries = PtrAt(host_.Manager(), list);
                        for (std::uint32_t i = 0; i < U32(host_.Manager(), list + 8); ++i)
                            if (PtrAt(entries, 8 * i) == form) places.emplace_back(entries, 8 * i);
                    }
                }
                break;
        }
        for (const auto& [record, at] : places)
            for (const Span& span : rule.spans)
                for (std::uint32_t k = 0; k < span.count; ++k)
                    allowed.insert(Unit{record, at + span.offset + k * span.width, span.width});
    }

    // ---- the state before
    const std::vector<const void*> records = host_.RecordStarts();
    std::vector<sim::Snapshot> snaps;
    for (const void* r : records) snaps.push_back(host_.Snap(r));
    const auto* manager = reinterpret_cast<const std::uint8_t*>(host_.Manager());
    // 0x1C bytes reach just past the second list's count at +0x18. Entries may change, but the
    // pointers and counts that describe the lists may not.
    const std::vector<std::uint8_t> managerBefore(manager, manager + 0x1C);
    const auto* object = reinterpret_cast<const std::uint8_t*>(fn.function);
    const std::vector<std::uint8_t> objectBefore(object, object + 52);
    std::vector<std::pair<const std::uint8_t*, std::vector<std::uint8_t>>> arrays;
    const std::function<void(const ScriptValue&)> noteArrays = [&](const ScriptValue& v) {
        if (!cell::IsArrayType(v.type) || !v.payload) return;
        const auto* a = static_cast<const std::uint8_t*>(AsPtr(v.payload));
        const std::uint32_t n = U32(a, kArrayCount);
        // Keeps the bytes from the count to the end of the last element, for 3 elements 0x08 to
        // 0x2C. The words before the count are left out; the array's references are compared
        // through the balance instead.
        arrays.emplace_back(a, std::vector<std::uint8_t>(a + kArrayCount, a + kArrayElements + 8 * n));
        for (std::uint32_t i = 0; i < n; ++i) noteArrays(element(a, i));
    };
    for (const ScriptValue& v : args) noteArrays(v);

    // The result checks below treat any class result as an armor: they look at the armor class for
    // faults and correct its count. Another function that returns a form needs its own expected
    // form and class here, since expectedForm stays null for it and any object it returned would
    // be reported.
    const bool armorResult = IsClassType(fn.result);
    const void* expectedForm = nullptr;  // the form a form result names
    if (fn.name == "GetArmorTemplate")
        if (std::uint8_t* armor = formArg(0)) expectedForm = PtrAt(armor, 0x120);
    // Asked before the call, since the call itself may make and bind the object.
    const bool hadObject = expectedForm && host_.BoundIdentity(expectedForm) != nullptr;

    // Taken after the arguments exist but before they are copied. The counts of the copies are
    // thus not in it and have to be gone again by the second reading.
    const sim::Balance before = host_.TakeBalance();

    // ---- the call, with cells of the call's own (the originals keep theirs)
    std::vector<ScriptValue> passed;
    for (const ScriptValue& v : args) passed.push_back(host_.CopyCell(v));
    const ScriptValue initialCopy = host_.CopyCell(initial);
    // Copying cells may itself use host routines, so the record is emptied last, right before the
    // dispatch, and read right after it.
    host_.ClearCalls();
    const sim::Host::DispatchResult r = host_.Dispatch(fn.function, passed, initialCopy, base);
    const std::vector<sim::Call> calls = host_.Calls();

    if (!r.answered) Fail("Dispatch answered false");

    // ---- (a) records changed only where the function may write
    std::set<Unit> written;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Offsets are relative to the record's start and negative in the guard bytes before it,
        // hence the signed type. No field covers a guard byte, so a change there is reported; one
        // report for a record is enough.
        for (long offset : host_.Changed(records[i], snaps[i])) {
            auto hit = std::find_if(allowed.begin(), allowed.end(), [&](const Unit& u) {
                return u.record == records[i] && offset >= static_cast<long>(u.offset) &&
                       offset < static_cast<long>(u.offset + u.width);
            });
            if (hit == allowed.end()) {
                std::ostringstream out;
                out << "wrote " << NameOf(records[i]) << (offset < 0 ? " -" : " +") << Hex(std::labs(offset))
                    << ", which it may not write";
                Fail(out.str());
                break;
            }
            // Stores the field and not the byte: four changed bytes of one word are one entry, so
            // the limit of one field holds for a setter that rewrites a whole word.
            written.insert(*hit);
        }
    }
    if (single && written.size() > 1) Fail("changed " + std::to_string(written.size()) + " fields, at most one allowed");
    if (!std::equal(managerBefore.begin(), managerBefore.end(), manager)) Fail("changed the manager's list headers");
    if (!std::equal(objectBefore.begin(), objectBefore.end(), object)) Fail("changed its native function object");
    for (const auto& [a, bytes] : arrays)
        if (!std::equal(bytes.begin(), bytes.end(), a + kArrayCount)) Fail("changed an argument array");

    // ---- (d) host routines within the contract
    std::set<std::string> routines(std::begin(kCallRoutines), std::end(kCallRoutines));
    for (ScriptTypeId p : fn.params) {
        if (IsClassType(p) || IsClassArrayType(p)) routines.insert(std::begin(kFormArgumentRoutines), std::end(kFormArgumentRoutines));
        if (IsClassArrayType(p)) routines.insert(std::begin(kClassArrayRoutines), std::end(kClassArrayRoutines));
        if (p == cell::kString) routines.insert(std::begin(kStringRoutines), std::end(kStringRoutines));
    }
    if (fn.result == cell::kString) routines.insert(std::begin(kStringRoutines), std::end(kStringRoutines));
    if (armorResult) routines.insert(std::begin(kFormResultRoutines), std::end(kFormResultRoutines));
    for (const RoutineRule& rule : kExtraRoutines)
        if (fn.name == rule.function) routines.insert(rule.routine);
    std::uint32_t argumentsAsked = 0, baseAsked = 0, casts = 0, deletes = 0;
    for (const sim::Call& call : calls) {
        if (!routines.count(call.routine)) Fail("called " + call.routine + " outside its contract");
        if (call.routine == "HostArgBaseIndex") {
            ++baseAsked;
        } else if (call.routine == "HostArgValueAt") {
            // Arguments must be asked for once each, from 0 upward, with the base the call was
            // given. The counter moves on after a mismatch, and its final value is checked against
            // the number of parameters.
            if (call.args.size() < 4 || call.args[2] != argumentsAsked || call.args[3] != base)
                Fail("asked for argument " + std::to_string(call.args.size() > 2 ? call.args[2] : 0) + " out of order");
            ++argumentsAsked;
        } else if (call.routine == "HostDynamicCast") {
            ++casts;
            // For a null or unresolved form the first word is 0, and the cast is still expected
            // once, as the count below requires.
            const std::vector<std::uint64_t> want = {Word(formArg(0)), 0, kTESFormTypeRecord, kMovementTypeFormTypeRecord, 0};
            if (call.args != want) Fail("cast with other arguments than the form and the two type records");
        } else if (call.routine == "PersistentFormManager::DeleteForm") {
            ++deletes;
            // Compared with the form resolved before the call, since a deleted form would no
            // longer resolve by now.
            const std::uint8_t* form = formArg(0);
            if (call.args.empty() || AsPtr(call.args[0]) != form) Fail("deleted another form than its argument");
            else if (fn.name == "DeletePersistentEnch" && U32(form, 0x0C) < kFirstRuntimeId)
                Fail("deleted an enchantment not made during play");
        }
    }
    // Exactly once, even for a function without parameters.
    if (baseAsked != 1) Fail("asked for the argument base " + std::to_string(baseAsked) + " times");
    if (argumentsAsked != fn.params.size()) Fail("asked for " + std::to_string(argumentsAsked) + " arguments");
    if ((fn.name == "GetMovementType" || fn.name == "SetMovementType") && casts != 1)
        Fail("cast " + std::to_string(casts) + " times");
    // A form that resolves must be deleted exactly once, and one that does not resolve must not
    // lead to a deletion.
    if (fn.name == "DeletePersistent" && deletes != (formArg(0) ? 1u : 0u))
        Fail("deleted " + std::to_string(deletes) + " times");
    if (fn.name == "DeletePersistentEnch" && deletes > 2) Fail("deleted " + std::to_string(deletes) + " times");

    // ---- (c) the result cell holds the declared type
    const ScriptValue result = r.result;
    const ScriptObjectIdentity* madeIdentity = nullptr;
    switch (fn.result) {
        case cell::kNone:
            if (result.type != 0 || result.payload != 0) Fail("a function without a result left " + Describe(result));
            break;
        case cell::kInt:
        case cell::kFloat:
            if (result.type != fn.result) Fail("result " + Describe(result) + " of another type than declared");
            break;
        case cell::kString:
            if (result.type != cell::kString) {
                Fail("result " + Describe(result) + " is no String");
            } else if (result.payload != 0) {
                const char* text = static_cast<const char*>(AsPtr(result.payload));
                // Interning text that is already in the host's table gives back the same address,
                // so a different one means the String points to memory of another owner. A null
                // String is accepted.
                if (host_.Intern(text) != text) Fail("String result holds text the host did not intern");
            }
            break;
        default:
            if (armorResult) {
                // Valid is either a full None or the one script object bound to the expected form;
                // a second object for the same form is reported, even if its handle is right.
                const bool none = result.type == 0 && result.payload == 0;
                if (!none) {
                    const sim::FormRecord* rec =
                        result.payload ? host_.RecordByHandle(U64(AsPtr(result.payload), kIdentityHandle)) : nullptr;
                    if (result.type != fn.result || !rec || rec->bytes != expectedForm ||
                        host_.BoundIdentity(expectedForm) != AsPtr(result.payload)) {
                        Fail("result " + Describe(result) + " is not the script object of " + NameOf(expectedForm));
                    } else if (!hadObject) {
                        // Noted only when the form had no object before, because just then one
                        // more identity may remain after the call.
                        madeIdentity = static_cast<const ScriptObjectIdentity*>(AsPtr(result.payload));
                    }
                } else {
                    // None fits when the armor has no template, when the armor class cannot be
                    // described, or when an object had to be made and making it fails. A failing
                    // creation is no excuse if the object was already there.
                    const bool faulted = faults.classInfoForTypeFails || faults.classInfoMissing.count(type::kArmor) ||
                                         (!hadObject && (faults.createObjectFails || faults.createObjectGivesNull));
                    if (expectedForm && !faulted) Fail("result None for " + NameOf(expectedForm));
                }
            } else if (result.type != fn.result && !(result.type == 0 && result.payload == 0)) {
                Fail("result " + Describe(result) + " of another type than declared");
            }
    }
    // As signed numbers 0xFFFFFFFC is -4 and 0xFFFFFFFD is -3. For a merge that proceeds with a
    // total of 5, both 1 and 5 are accepted; with a total of 0 only 0 is. When the target is also
    // a source, -4 is accepted beside these.
    if (fn.name == "MergeSpells" && result.type == cell::kInt) {
        const std::uint32_t code = result.payload;
        bool fits = false;
        switch (merge) {
            case Merge::kRefused: fits = code == 0xFFFFFFFC; break;
            case Merge::kTooSmall: fits = code == 0xFFFFFFFD || (targetAmongSources && code == 0xFFFFFFFC); break;
            case Merge::kProceeds:
                fits = code == (mergeTotal == 0 ? 0u : 1u) || code == mergeTotal ||
                       (targetAmongSources && code == 0xFFFFFFFC);
                break;
        }
        if (!fits) Fail("answered " + Hex(code) + " where the arguments decide " +
                        (merge == Merge::kRefused ? "-4" : merge == Merge::kTooSmall ? "-3" : "0, 1 or the total " + std::to_string(mergeTotal)));
    }

    // ---- (b) every count given back once the result cell is released
    ScriptValue release = result;
    host_.ReleaseCell(&release);
    sim::Balance after = host_.TakeBalance();
    if (madeIdentity) {
        // The new script object of the returned form stays, held by its binding alone.
        auto it = after.identityWords.find(madeIdentity);
        // With the result released, just the binding may still hold the new object, so its word
        // must be exactly 1.
        if (it == after.identityWords.end() || it->second != 1) {
            Fail("the new script object is not left with its binding's count alone");
        } else {
            // Takes the new object's lasting traces out of the second reading: its identity, its
            // binding, one heap block and one reference to the armor class. What remains has to
            // equal the first reading exactly.
            after.identityWords.erase(it);
            after.bindings.erase(host_.HandleOf(expectedForm));
            after.liveBlocks -= 1;
            after.classRefs[type::kArmor] -= 1;
        }
    }
    if (!(after == before)) {
        std::ostringstream out;
        out << "counts out of balance:";
        if (after.liveBlocks != before.liveBlocks) out << " heap blocks " << before.liveBlocks << " -> " << after.liveBlocks << ";";
        if (after.liveArrays != before.liveArrays) out << " arrays " << before.liveArrays << " -> " << after.liveArrays << ";";
        for (const auto& [t, n] : before.classRefs)
            if (after.classRefs[t] != n) out << " class " << host_.ClassName(t) << " " << n << " -> " << after.classRefs[t] << ";";
        // The identities of both readings are joined, so one that vanished and one that appeared
        // are both listed, with "gone" on the side where it is absent.
        std::set<const ScriptObjectIdentity*> ids;
        for (const auto& [id, w] : before.identityWords) ids.insert(id);
        for (const auto& [id, w] : after.identityWords) ids.insert(id);
        for (const ScriptObjectIdentity* id : ids) {
            const auto b = before.identityWords.find(id);
            const auto a = std::as_const(after.identityWords).find(id);
            const std::string bs = b == before.identityWords.end() ? "gone" : Hex(b->second);
            const std::string as = a == after.identityWords.end() ? "gone" : Hex(a->second);
            if (bs != as) out << " identity " << Describe({cell::kObject, Word(id)}) << " " << bs << " -> " << as << ";";
        }
        if (after.handleRefs != before.handleRefs) out << " handle references differ;";
        if (after.arrayRefs != before.arrayRefs) out << " array references differ;";
        if (after.bindings != before.bindings) out << " bindings differ;";
        Fail(out.str());
    }

    // ---- nothing the host objected to
    const std::vector<std::string> violations = host_.Violations();
    // Only objections newer than the last check are reported, so each is tied to the call that
    // caused it.
    for (std::size_t i = seenViolations_; i < violations.size(); ++i) Fail("host: " + violations[i]);
    seenViolations_ = violations.size();

    // Lock words the plugin left locked would hang the releases below.
    for (const auto& [id, w] : after.identityWords)
        if (w & 0x80000000u) {
            Fail("left an identity locked");
            // Returns without releasing the argument cells or the initial one, as their release
            // could wait on the locked word.
            return false;
        }
    // The cells kept here are released last, after both readings, which count them alike. The next
    // call then starts without their references.
    for (ScriptValue& v : args) host_.ReleaseCell(&v);
    ScriptValue initialRelease = initial;
    host_.ReleaseCell(&initialRelease);
    return failures_.empty();
}

void Session::Finish() {
    // Makes a second call do nothing, so the destructor may follow an explicit Finish.
    if (finished_) return;
    finished_ = true;
    context_ = "finish";
    // Done before the violations are read, since destroying the functions can itself bring an
    // objection from the host.
    host_.DestroyAddedFunctions();
    const std::vector<std::string> violations = host_.Violations();
    for (std::size_t i = seenViolations_; i < violations.size(); ++i) Fail("host: " + violations[i]);
    seenViolations_ = violations.size();
    // The pointers in these entries are dead after the destruction above. With the list empty, a
    // later CallOnce answers false instead of using them.
    functions_.clear();
}

}  // namespace hardening

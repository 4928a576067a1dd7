// The generator's values: Ints, Floats and texts with their edge values, and
// argument cells of every kind the game can send (objects of any class,
// arrays of every element type, type words no value carries).

#include <limits>

#include "tests/support/surface/model.h"

namespace hardening {

// Turns a stream of choices into script values. RandomCell picks among the kinds of cell without
// regard to any parameter, while TypedCell builds a cell for a declared type and falls back on
// RandomCell for the rest. Both use ObjectOf for forms and ArrayOf for arrays, and ArrayOf calls
// back into the two of them for its elements. TypedCell carries lengths from one argument to the
// next, in lastTextLength_ and through its pointer, so arguments must be generated in parameter
// order for later ones to match earlier ones.
std::uint32_t Session::RandomInt(Choices& c) {
    static const std::uint32_t kSpecial[] = {0,          1,          2,          3,          5,          10,
                                             11,         12,         13,         255,        256,        300,
                                             65535,      65536,      65541,      0x7FFFFFFF, 0x80000000, 0xFEFFFFFF,
                                             0xFF000000, 0xFFFFFFFE, 0xFFFFFFFF};
    switch (c.Below(4)) {
        case 0: return c.Below(8);
        case 1: return c.Below(16);
        case 2: return c.Pick(kSpecial);
        default: return c.Word();
    }
}

float Session::RandomFloat(Choices& c) {
    using limits = std::numeric_limits<float>;
    static const float kSpecial[] = {
        0.0f,          -0.0f,          1.0f,          -1.0f,       0.5f,          -0.5f,          1.5f,
        2.0f,          2.5f,           3.5f,          3.7f,        3.99f,         10.0f,          16777217.0f,
        2147483648.0f, 4294967296.0f,  6442450944.0f, 1e20f,       -1e20f,        9.3e18f,        -9.3e18f,
        limits::max(), -limits::max(), limits::min(), limits::denorm_min(),       limits::infinity(),
        -limits::infinity(),            limits::quiet_NaN(),        -limits::quiet_NaN()};
    switch (c.Below(4)) {
        case 0: return c.Pick(kSpecial);
        // Any 32 bits become a float here, so NaNs with odd payloads and denormals turn up too.
        case 1: return std::bit_cast<float>(c.Word());
        // Half of all draws land here: 0 gives -20.00, 2000 gives 0 and 4000 gives 20.00, in steps
        // of a hundredth. The cast to int comes before the subtraction because unsigned arithmetic
        // would wrap below zero.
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
    switch (c.Below(5)) {
        case 0:
        case 1: return c.Pick(kTexts);
        case 2: {
            if (c.OneIn(2)) s = c.OneIn(2) ? "0x" : "  -";
            // Between 9 and 40 digits, always more than the eight that fill 32 bits. The -1 keeps
            // the array's terminating zero out of the draw.
            for (std::uint32_t i = 0, n = 9 + c.Below(32); i < n; ++i) s += kHex[c.Below(sizeof kHex - 1)];
            return s;
        }
        case 3: {
            const std::uint32_t n = c.OneIn(6) ? 200 + c.Below(200) : c.Below(25);
            for (std::uint32_t i = 0; i < n; ++i) s += kMixed[c.Below(sizeof kMixed - 1)];
            return s;
        }
        default: {
            // A number with hundreds of decimals: longer than any cut kept on the stack.
            for (std::uint32_t i = 0, n = 1 + c.Below(8); i < n; ++i) s += static_cast<char>('0' + c.Below(10));
            s += '.';
            // With 260 to 659 decimals the text has at least 262 characters, which also puts it
            // past the 256 that TypedCell tests before it picks a position inside the text.
            for (std::uint32_t i = 0, n = 260 + c.Below(400); i < n; ++i) s += static_cast<char>('0' + c.Below(10));
            return s;
        }
    }
}

// An identity for an object cell: a form's (made if needed) or a loose one.
static ScriptObjectIdentity* AnyIdentity(Choices& c, testhost::Host& host,
                                         const std::map<std::uint32_t, std::vector<std::uint8_t*>>& forms,
                                         const std::vector<ScriptObjectIdentity*>& loose) {
    if (!loose.empty() && c.OneIn(4)) return c.Pick(loose);
    // The lists are joined first so that each record is equally likely; picking a type first would
    // favour the records of short lists.
    std::vector<std::uint8_t*> all;
    for (const auto& [t, list] : forms) all.insert(all.end(), list.begin(), list.end());
    if (all.empty()) return nullptr;
    return host.IdentityFor(c.Pick(all));
}

// Gives None when no candidate exists and otherwise one time in ten, so a caller can't count on
// getting an object. For kForm, half the draws use the plain forms alone and half use the records
// of every type.
ScriptValue Session::ObjectOf(Choices& c, std::uint32_t formType) {
    std::vector<std::uint8_t*> candidates;
    if (formType == type::kForm && c.OneIn(2)) {
        candidates = forms_[type::kForm];
    } else if (formType == type::kForm) {
        for (const auto& [t, list] : forms_) candidates.insert(candidates.end(), list.begin(), list.end());
    } else if (auto it = forms_.find(formType); it != forms_.end()) {
        candidates = it->second;
    }
    if (candidates.empty() || c.OneIn(10)) return testhost::Host::NoneCell();
    // The spell with room for a merge, often.
    if (formType == type::kSpell && c.OneIn(2)) return host_.ObjectCell(candidates.back());
    return host_.ObjectCell(c.Pick(candidates));
}

ScriptValue Session::ArrayOf(Choices& c, ScriptTypeId arrayType, std::uint32_t length, ScriptTypeId elementDeclared,
                             int depth) {
    std::vector<ScriptValue> elements;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (elementDeclared != cell::kNone && !c.OneIn(10)) {
            // A fresh "no length yet" marker for each element keeps the caller's remembered array
            // length from being read or changed by what is built inside the array.
            std::uint32_t none = 0xFFFFFFFF;
            elements.push_back(TypedCell(c, elementDeclared, &none));
        } else {
            // The raised depth makes RandomCell give array types a null payload instead of
            // elements, which ends the recursion.
            elements.push_back(RandomCell(c, depth + 1));
        }
    }
    return host_.ArrayCell(arrayType, elements);
}

ScriptValue Session::RandomCell(Choices& c, int depth) {
    const auto identityCell = [&](ScriptTypeId typeWord) -> ScriptValue {
        ScriptObjectIdentity* identity = c.OneIn(6) ? nullptr : AnyIdentity(c, host_, forms_, loose_);
        // Each cell that names an identity owns one count on it, so the count is taken here; a
        // null identity has none to take.
        if (identity) host_.HostRetain(identity);  // the cell's count
        return {typeWord, Word(identity)};
    };
    switch (c.Below(13)) {
        case 0: return testhost::Host::NoneCell();
        case 1: return identityCell(cell::kObject);
        // The class word is picked independently of the identity, so the cell may claim a class
        // its object does not have.
        case 2: return identityCell(Word(host_.ClassInfo(c.Pick(type::kAll))));
        case 3: return c.OneIn(8) ? ScriptValue{cell::kString, 0} : host_.StringCell(RandomText(c));
        case 4: return testhost::Host::IntCell(RandomInt(c));
        case 5: return testhost::Host::FloatCell(RandomFloat(c));
        case 6: {
            // 0x100 is nonzero as a word but zero in its low byte, and 0xFFFFFF01 has a low byte
            // of 1, so reading a byte and reading the word can give different answers.
            static const std::uint32_t kBools[] = {0, 1, 2, 0xFF, 0x100, 0xFFFFFF01};
            return {cell::kBool, c.OneIn(4) ? c.Word() : c.Pick(kBools)};
        }
        case 7: return {6 + c.Below(5), c.Word()};  // type words no value carries
        case 8:
        case 9: {
            const ScriptTypeId t = 11 + c.Below(5);
            if (depth > 0 || c.OneIn(8)) return {t, 0};
            static const ScriptTypeId kElement[] = {cell::kNone, cell::kString, cell::kInt, cell::kFloat, cell::kBool};
            // The table runs parallel to types 11 to 15: t = 13 takes index 2, Int elements. For t
            // = 11 the entry is kNone, which ArrayOf takes as elements of any kind.
            return ArrayOf(c, t, c.Below(9), kElement[t - 11], depth);
        }
        case 10: {
            const std::uint32_t formType = c.Pick(type::kAll);
            // Setting bit 0 of a class word makes it the word for an array of that class.
            const ScriptTypeId t = Word(host_.ClassInfo(formType)) | 1;
            if (depth > 0 || c.OneIn(8)) return {t, 0};
            return ArrayOf(c, t, c.Below(9), Word(host_.ClassInfo(formType)), depth);
        }
        default: return ObjectOf(c, c.Pick(type::kAll));
    }
}

ScriptValue Session::TypedCell(Choices& c, ScriptTypeId declared, std::uint32_t* lastArrayLength) {
    // Picks an array length that mostly repeats the previous one, so that parallel array arguments
    // line up. If the first array drew 5, the next has 5 at least nine times in ten; 0xFFFFFFFF
    // marks that no array came before.
    auto length = [&](std::uint32_t usual) {
        if (kind_ == Kind::kEmptyLists) usual = 0;
        std::uint32_t n = *lastArrayLength != 0xFFFFFFFF && !c.OneIn(10) ? *lastArrayLength : usual;
        *lastArrayLength = n;
        return n;
    };
    switch (declared) {
        case cell::kString: {
            if (c.OneIn(10)) return ScriptValue{cell::kString, 0};
            const std::string text = RandomText(c);
            // A null String returns above without reaching this line, so the length of an earlier
            // text stays in force.
            lastTextLength_ = static_cast<std::uint32_t>(text.size());
            return host_.StringCell(text);
        }
        case cell::kInt:
            // After a long text, often a position within it (a decimals count that cuts it).
            if (lastTextLength_ > 256 && c.OneIn(2)) return testhost::Host::IntCell(c.Below(lastTextLength_));
            return testhost::Host::IntCell(RandomInt(c));
        case cell::kFloat: return testhost::Host::FloatCell(RandomFloat(c));
        case cell::kBool: return {cell::kBool, c.Below(2)};
        case cell::kFloatArray: return ArrayOf(c, declared, length(c.Below(9)), cell::kFloat, 1);
        default: break;
    }
    // Float arrays were handled in the switch; the other basic arrays get elements of any kind,
    // whatever their type word says.
    if (declared >= 11 && declared <= 15) return ArrayOf(c, declared, length(c.Below(9)), cell::kNone, 1);
    if (IsClassType(declared)) {
        const std::uint32_t formType = host_.FormTypeOfClassInfo(reinterpret_cast<const ScriptClassInfo*>(declared));
        return ObjectOf(c, formType);
    }
    if (IsClassArrayType(declared))
        return ArrayOf(c, declared, length(c.OneIn(4) ? c.Below(9) : 1 + c.Below(3)), declared & ~1u, 1);
    // Declared types without a rule of their own, such as a plain Object, get any cell at all.
    return RandomCell(c, 0);
}

}  // namespace hardening

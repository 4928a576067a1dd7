// Builds a scenario's forms as host records from the table of kinds, and
// reads their named fields.

#include "simulator/world.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "simulator/kinds.h"
#include "testhost/facts.h"
#include "testhost/sim.h"
#include "text/text.h"

namespace simulator {

namespace {

using text::Lower;
using testhost::Ptr;
using testhost::PutU32;
using testhost::U32;

std::string Joined(const std::vector<std::string>& names) { return text::Joined(names, ", ", "none"); }

// Integers of four bytes are signed, so 0xFFFFFFFF reads as -1. Narrower ones are unsigned: the
// bytes are copied into the low end of a zeroed word, so a single byte 0xFF reads as 255. That
// copy relies on little-endian order.
Value ReadAt(const FieldSpec& f, const std::uint8_t* base) {
    switch (f.type) {
        case Value::Kind::kFloat: return Value::FloatBits(U32(base, f.offset));
        case Value::Kind::kForm: return Value::Form(Ptr(base, f.offset));
        case Value::Kind::kFlag: return Value::Flag(base[f.offset] != 0);
        case Value::Kind::kInt: break;
    }
    if (f.bytes == 4) return Value::Int(static_cast<std::int32_t>(U32(base, f.offset)));
    std::uint32_t v = 0;
    std::memcpy(&v, base + f.offset, f.bytes);
    return Value::Int(v);
}

// An integer as the scenario writes it, read from the file at the value's
// place (toml11 clamps one past 64 bits to the nearest limit); empty if
// toml11 kept no place.
std::string IntegerWritten(const Toml& v) {
    // Column counts from 1 and region is the length, so column 5 with region 3 needs a line of at
    // least 7 characters. The character check drops a place that turns out to cover something
    // other than an integer.
    const toml::source_location at = v.location();
    const std::string& line = at.line_str();
    if (at.column() < 1 || at.region() < 1 || at.column() - 1 + at.region() > line.size()) return "";
    const std::string written = line.substr(at.column() - 1, at.region());
    return written.find_first_not_of("0123456789abcdefABCDEFxob_+-") == std::string::npos ? written : "";
}

// Meant for error messages: the source text comes first, since after clamping n would show a
// number the user never wrote. Without that text, a value at either limit is described in words
// rather than printed as if exact.
std::string IntegerAsWritten(const Toml& v, std::int64_t n) {
    if (std::string written = IntegerWritten(v); !written.empty()) return written;
    if (n == INT64_MAX || n == INT64_MIN) return "a number too large";
    return std::to_string(n);
}

// The digits of an integer as written that toml11 clamped, without '_' and
// '+'; empty if it holds the number written.
std::string ClampedDigits(const Toml& v) {
    // Clamping can only yield one of the two limits, so any other value is known to be exact. A
    // limit may still have been written on purpose, which the comparisons below settle.
    const std::int64_t n = v.as_integer();
    if (n != INT64_MAX && n != INT64_MIN) return "";
    std::string digits;
    for (const char c : IntegerWritten(v))
        if (c != '_' && c != '+') digits += c;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
        const int base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
        // strtoull reports overflow only through errno, so it is cleared first. 0x7FFFFFFFFFFFFFFF
        // equals the limit and gives "", while 0x8000000000000000 fits 64 unsigned bits but
        // differs from the clamped value, so its digits are returned.
        errno = 0;
        const unsigned long long u = std::strtoull(digits.c_str() + 2, nullptr, base);
        return errno == ERANGE || u != static_cast<unsigned long long>(n) ? digits : "";
    }
    return digits.empty() || digits == std::to_string(n) ? "" : digits;
}

}  // namespace

// Sets *bits only on success and *why only on failure. *why is the tail of a sentence, and the
// caller puts the field's name in front of it.
bool TomlFloat(const Toml& v, std::uint32_t* bits, std::string* why) {
    if (v.is_string()) {
        if (ParseSpecialFloat(v.as_string().str, bits)) return true;
        *why = "must be a number, or \"nan\", \"inf\", \"-inf\" or \"nan:0x7FC00001\" (a NaN's bits)";
        return false;
    }
    double d = 0;
    if (v.is_floating()) d = v.as_floating();
    else if (v.is_integer()) {
        d = static_cast<double>(v.as_integer());
        // Past 64 bits: the number written, read in decimal; in another base, refused.
        if (const std::string digits = ClampedDigits(v); !digits.empty()) {
            // A prefix letter or hex digit marks a number in another base, which the decimal
            // reading below cannot take.
            if (digits.find_first_not_of("-0123456789") != std::string::npos) {
                *why = "is out of range (" + digits + " is past 64 bits)";
                return false;
            }
            // Without this, 10000000000000000000 would be taken as the clamped
            // 9223372036854775807, a different float.
            d = std::strtod(digits.c_str(), nullptr);
        }
    } else {
        *why = "must be a number";
        return false;
    }
    // Only the sign of a NaN literal is kept. Other NaN bits have to be given through the string
    // form.
    if (std::isnan(d)) {
        *bits = std::signbit(d) ? 0xFFC00000u : 0x7FC00000u;
        return true;
    }
    // Checked before the narrowing cast, whose result is undefined for a finite double beyond the
    // float range. Infinities pass through and stay infinite.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        *why = "is out of range for a Float (at most 3.4028235e38 either way)";
        return false;
    }
    *bits = Value::Float(static_cast<float>(d)).bits;
    return true;
}

std::string FormIdText(std::uint32_t formId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(formId));
    return text;
}

// The form being built, as its kind's builder sees it; also the checks of
// every written value.
class World::Builder : public FormBuilder {
public:
    // bytes may be null while only written values are being checked; Record, Write and
    // AddEnchantmentEntry need the real record.
    Builder(World& world, const FormSpec& declared, std::size_t index, std::uint8_t* bytes)
        : world_(world), declared_(declared), index_(index), bytes_(bytes), what_(declared.kind + " " + declared.name) {}

    testhost::Host& Host() override { return world_.host_; }
    std::uint8_t* Record() override { return bytes_; }
    // Null means the scenario left the field out. Otherwise the pointer leads into the declared
    // form, so it lasts as long as the scenario does.
    const Toml* Written(const std::string& field) const override {
        return declared_.fields.contains(field) ? &declared_.fields.at(field) : nullptr;
    }
    [[noreturn]] void Fail(const Toml& v, const std::string& why) const {
        throw InputError(world_.file_, LineOf(v), why);
    }
    // Both ends of the range are allowed, and Fail throws, so a returned number is always within
    // it.
    std::int64_t Integer(const Toml& v, const std::string& field, std::int64_t low, std::int64_t high) override {
        if (!v.is_integer()) Fail(v, field + " of " + what_ + " must be a whole number");
        const std::int64_t n = v.as_integer();
        if (n < low || n > high)
            Fail(v, IntegerAsWritten(v, n) + " is out of range for " + field + " of " + what_ + " (" + std::to_string(low) +
                        " to " + std::to_string(high) + ")");
        return n;
    }
    // Separate from Integer so that the message can give the range in hexadecimal, as form IDs are
    // written.
    std::uint32_t FormId(const Toml& v) const {
        if (!v.is_integer()) Fail(v, "id of " + what_ + " must be a whole number (a form ID, 0x0003C7F0)");
        const std::int64_t n = v.as_integer();
        if (n < 0 || n > 0xFFFFFFFFll)
            Fail(v, IntegerAsWritten(v, n) + " is out of range for id of " + what_ + " (0x00000000 to 0xFFFFFFFF)");
        return static_cast<std::uint32_t>(n);
    }
    std::uint32_t FloatBits(const Toml& v, const std::string& field) override {
        std::uint32_t bits = 0;
        std::string why;
        if (!TomlFloat(v, &bits, &why)) Fail(v, field + " of " + what_ + " " + why);
        return bits;
    }
    // Returns the array inside v, not a copy, so v must outlive the result.
    const std::vector<Toml>& List(const Toml& v, const std::string& field, std::size_t most) override {
        if (!v.is_array()) Fail(v, field + " of " + what_ + " must be an array");
        if (v.as_array().size() > most)
            Fail(v, field + " of " + what_ + " has " + std::to_string(v.as_array().size()) + " elements, at most " +
                        std::to_string(most) + " fit");
        return v.as_array();
    }
    // The order of these calls fixes the order of Read and the indices that FieldIndex gives out.
    // The reader is kept and runs later, so what it captures must live as long as the world.
    void AddField(std::string name, std::function<Value()> read) override {
        world_.fields_.push_back({index_, std::move(name), std::move(read)});
    }
    void AddEnchantmentEntry(bool weaponList, std::int32_t refs) override {
        (weaponList ? world_.weaponEnchantments_ : world_.armorEnchantments_).push_back({bytes_, refs});
    }

    // Refuses unknown keys but not missing ones: an entry may leave fields out, and Build then
    // skips writing them.
    const Toml& Table(const Toml& v, const std::string& field, const std::vector<std::string>& keys) const {
        if (!v.is_table()) Fail(v, field + " of " + what_ + " must be a table {" + Joined(keys) + "}");
        for (const auto& [key, value] : v.as_table())
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                Fail(value, "unknown field '" + key + "' in " + field + " of " + what_ + " (fields: " + Joined(keys) + ")");
        return v;
    }
    // One field written at its offset from `base`; a form is filled in once
    // every form exists.
    void Write(const FieldSpec& f, const Toml& v, std::uint8_t* base, const std::string& label) {
        std::uint8_t* at = base + f.offset;
        switch (f.type) {
            case Value::Kind::kInt: {
                // Four-byte fields take both signed and unsigned spellings: -1 and 4294967295
                // store the same bits and both read back as -1. A one-byte field takes 0 to 255,
                // from (1 << 8) - 1.
                const std::int64_t n = f.bytes == 4 ? Integer(v, label, INT32_MIN, UINT32_MAX)
                                                    : Integer(v, label, 0, (1ll << (8 * f.bytes)) - 1);
                const auto bits = static_cast<std::uint32_t>(n);
                // Copies the low bytes of the little-endian word, the counterpart of ReadAt.
                std::memcpy(at, &bits, f.bytes);
                break;
            }
            case Value::Kind::kFloat: PutU32(at, 0, FloatBits(v, label)); break;
            case Value::Kind::kForm:
                if (!v.is_string()) Fail(v, label + " of " + what_ + " must name a " + f.takes + " (or be \"None\")");
                // Keeps the address of the slot, not a value, so the record or entry must not move
                // before the constructor fills it in. The line and label are kept too, as the
                // error can only be raised then.
                world_.references_.push_back({at, v.as_string().str, f.takes, LineOf(v), label + " of " + what_});
                break;
            case Value::Kind::kFlag: Fail(v, label + " of " + what_ + " cannot be written"); break;
        }
    }

private:
    World& world_;
    const FormSpec& declared_;
    std::size_t index_;
    std::uint8_t* bytes_;
    std::string what_;
};

// Works in two passes: all the forms are built, then the noted references are resolved, so a form
// may name one declared further down or even itself. The enchantment lists go to the host last,
// once the records they point to are complete.
World::World(testhost::Host& host, const Scenario& scenario) : host_(host), file_(scenario.file) {
    for (const FormSpec& declared : scenario.forms) Build(declared);
    for (const Reference& r : references_) {
        // "None" is tested before any lookup and leaves a null pointer. It is matched exactly,
        // whereas form names are found ignoring case.
        const void* target = nullptr;
        if (r.name != "None") {
            target = Find(r.name);
            if (!target) throw InputError(file_, r.line, r.what + ": no form named '" + r.name + "'");
            // The class comes from the type in the host's record, not from the kind's name, so a
            // kind with a written type is judged by the type it was given.
            const std::string cls = ClassOf(target);
            if (cls != r.cls)
                throw InputError(file_, r.line, r.what + " takes a " + r.cls + ", and '" + r.name + "' is a " + cls);
        }
        testhost::PutPtr(r.at, 0, target);
    }
    host_.SetEnchantmentLists(weaponEnchantments_, armorEnchantments_);
}

// Makes one record in a fixed order: check the field names, settle ID and type, create the record,
// fill fields and lists, then run the kind's own builder. The kind must be a known one by now. Bad
// input throws InputError, which ends the building of the whole world.
void World::Build(const FormSpec& declared) {
    const KindSpec& kind = *FindKind(declared.kind);
    const std::string what = declared.kind + " " + declared.name;
    std::vector<std::string> known{"id"};
    for (const FieldSpec& f : kind.fields) known.push_back(f.name);
    for (const ListSpec& l : kind.lists) known.push_back(l.name);
    // Extra names with a bracket document list elements, so they are not accepted as keys of the
    // form itself.
    for (const ExtraFieldDoc& e : kind.extra)
        if (!std::strchr(e.name, '[')) known.push_back(e.name);
    for (const auto& [key, value] : declared.fields.as_table())
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw InputError(file_, LineOf(value), "unknown field '" + key + "' for " + what + " (fields of a " +
                                                       declared.kind + ": " + Joined(known) +
                                                       "; velko-host fields " + declared.kind + " describes them)");

    // Taken before the form is added, so it equals the position the form will have in forms_; the
    // fields refer back to the form through it.
    const std::size_t index = forms_.size();
    // The record is made once its type and identifier are known.
    Builder early(*this, declared, index, nullptr);
    // The index counts forms of all kinds, so the third form in the file gets firstId + 3 whatever
    // the first two are. A written id replaces this default.
    std::uint32_t formId = kind.firstId + static_cast<std::uint32_t>(index) + 1;
    if (const Toml* id = early.Written("id")) formId = early.FormId(*id);
    // Covers default IDs as well as written ones, since a default may land on an ID that an
    // earlier form wrote.
    for (const Form& other : forms_)
        if (other.formId == formId)
            throw InputError(file_, declared.line, "form ID " + FormIdText(formId) + " of " + what + " is already that of " +
                                                       other.kind + " " + other.name + " (line " +
                                                       std::to_string(other.line) + ")");
    std::uint32_t formType = kind.formType;
    if (kind.typeWritten)
        if (const Toml* type = early.Written("type")) formType = static_cast<std::uint32_t>(early.Integer(*type, "type", 0, 0xFF));

    // The type is needed here, which is why it was read beforehand. The form ID must be stored
    // after the memset, which would otherwise wipe it.
    std::uint8_t* bytes = host_.NewForm(formType, kind.size, 0);
    std::memset(bytes, 0, kind.size);
    PutU32(bytes, testhost::form_at::kFormId, formId);
    forms_.push_back({declared.name, declared.kind, formId, bytes, declared.line});
    Builder b(*this, declared, index, bytes);

    // Fields left out of the scenario can still be read and show the record's zero. The reader
    // looks at the record when called, so it sees later changes.
    for (const FieldSpec& f : kind.fields) {
        if (const Toml* v = b.Written(f.name)) b.Write(f, *v, bytes, f.name);
        b.AddField(f.name, [f, bytes] { return ReadAt(f, bytes); });
    }
    for (const ListSpec& l : kind.lists) {
        const std::vector<Toml> entries = b.Written(l.name) ? b.List(*b.Written(l.name), l.name, l.most) : std::vector<Toml>{};
        const auto n = static_cast<std::uint32_t>(entries.size());
        std::vector<std::string> keys;
        for (const FieldSpec& f : l.fields) keys.push_back(f.name);
        // At least one slot is allocated even for an empty list, so the record holds a real
        // address with a count of zero.
        const std::uint32_t slots = std::max<std::uint32_t>(n, 1);
        // An indirect list is an array of 4-byte pointers to separate entries; otherwise the
        // entries lie end to end. Three entries of 12 bytes take one block of 36 bytes directly,
        // or a 12-byte pointer array and three 12-byte blocks.
        std::uint8_t* elements = host_.NewBlock(l.indirect ? 4 * slots : l.entrySize * slots, 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::string field = std::string(l.name) + "[" + std::to_string(i) + "]";
            const Toml& e = b.Table(entries[i], field, keys);
            std::uint8_t* entry = elements + l.entrySize * i;
            if (l.indirect) {
                entry = host_.NewBlock(l.entrySize, 0);
                testhost::PutPtr(elements, 4 * i, entry);
            }
            for (const FieldSpec& f : l.fields) {
                if (e.contains(f.name)) b.Write(f, e.at(f.name), entry, field + "." + f.name);
                // Read through the record's list, as the plugin reaches the entries.
                const ListSpec* list = &l;
                // The list's address is fetched from the record at each read, so a list replaced
                // during a run is seen. The index i stays fixed: only entries written in the
                // scenario get a reader. list points into the table of kinds, which has to outlive
                // the world.
                b.AddField(field + "." + f.name, [f, list, bytes, i] {
                    const std::uint8_t* at = testhost::BytesAt(bytes, list->listOffset);
                    at = list->indirect ? testhost::BytesAt(at, 4 * i) : at + list->entrySize * i;
                    return ReadAt(f, at);
                });
            }
        }
        testhost::PutPtr(bytes, l.listOffset, elements);
        // Stores only the low countBytes bytes of the count, as the record's counter may be
        // narrower than four bytes.
        std::memcpy(bytes + l.countOffset, &n, l.countBytes);
    }
    // Runs after the table's fields and lists are in place, so it can build on them. Form
    // references are not filled in yet at this point; their slots get their pointers in the
    // constructor.
    if (kind.build) kind.build(b);
    // Every form can be deleted by the game.
    testhost::Host* h = &host_;
    // Asks the host rather than the record's bytes. A form the host no longer knows reads as not
    // deleted.
    b.AddField("deleted", [h, bytes] {
        const testhost::FormRecord* record = h->FindForm(bytes);
        return Value::Flag(record && !record->valid);
    });
}

// Returns the first match in declaration order, or null if no form has the name.
const void* World::Find(const std::string& name) const {
    for (const Form& f : forms_)
        if (text::SameIgnoringCase(f.name, name)) return f.bytes;
    return nullptr;
}

// Falls back to "Form" both for a pointer the host has no record of and for a type without a class
// name.
std::string World::ClassOf(const void* form) const {
    const testhost::FormRecord* record = host_.FindForm(form);
    const char* name = record ? host_.ClassName(record->formType) : nullptr;
    return name ? name : "Form";
}

std::string World::NameOf(const void* form) const {
    if (!form) return "None";
    for (const Form& f : forms_)
        if (f.bytes == form) return f.name;
    // A form the scenario did not declare: by its form ID where the host knows it.
    if (host_.FindForm(form)) return "<form " + FormIdText(U32(form, testhost::form_at::kFormId)) + ">";
    // Nothing is read through the pointer here, since the host does not know it; only its address
    // is printed.
    char text[32];
    std::snprintf(text, sizeof text, "<form at 0x%08X>", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(form)));
    return text;
}

// The reverse of BoundIdentity, by searching the forms. A null identity matches nothing, even if a
// form has no identity bound.
const void* World::FormOfIdentity(const void* identity) const {
    for (const Form& f : forms_)
        if (identity && host_.BoundIdentity(f.bytes) == identity) return f.bytes;
    return nullptr;
}

// Takes the values at the time of the call, in field order, so results of two calls can be
// compared position by position.
std::vector<Reading> World::Read() const {
    std::vector<Reading> out;
    out.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) out.push_back(ReadField(i));
    return out;
}

std::optional<std::size_t> World::FieldIndex(const std::string& formDotField) const {
    // Splits at the first dot because list fields contain one themselves: "Blade.list[0].value" is
    // the form "Blade" and the field "list[0].value". The form's name ignores case, the field's
    // does not.
    const std::size_t dot = formDotField.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string form = formDotField.substr(0, dot), field = formDotField.substr(dot + 1);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == field && text::SameIgnoringCase(forms_[fields_[i].form].name, form)) return i;
    return std::nullopt;
}

// The index is not checked and must come from FieldIndex or be below the number of fields.
Reading World::ReadField(std::size_t index) const {
    const Field& f = fields_[index];
    return {forms_[f.form].name, f.name, f.read()};
}

// Like Text, with the form ID added for forms of the scenario. None and undeclared forms match no
// entry and fall through to Text.
std::string World::Shown(const Value& v) const {
    if (v.kind == Value::Kind::kForm)
        for (const Form& f : forms_)
            if (f.bytes == v.form) return f.name + " (" + FormIdText(f.formId) + ")";
    return Text(v);
}

// Puts the ID first and adds the name if a form of the scenario has it; an unknown ID is shown
// alone.
std::string World::FormIdShown(std::uint32_t formId) const {
    for (const Form& f : forms_)
        if (f.formId == formId) return FormIdText(formId) + " (" + f.name + ")";
    return FormIdText(formId);
}

std::string World::Text(const Value& v) const {
    switch (v.kind) {
        case Value::Kind::kInt: return std::to_string(v.integer);
        case Value::Kind::kFloat: return FloatText(v.bits);
        case Value::Kind::kForm: return NameOf(v.form);
        case Value::Kind::kFlag: return v.integer ? "yes" : "no";
    }
    return "";
}

}  // namespace simulator

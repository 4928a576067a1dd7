#pragma once
// The kinds of form a scenario can declare, one row each: the name its table
// is written under, the form type, the record size, the named fields with
// their offsets, widths and ranges, the lists of entries the record points
// to, and a builder for what is neither. World builds records from these rows
// and `velko-host fields` prints them; adding a kind is adding a row.
//
// Offsets and sizes come from the test side's facts (testhost/facts.h), not
// from the plugin's layouts, so that the simulator stays a witness of them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <toml.hpp>

#include "simulator/value.h"

namespace testhost {
class Host;
}

namespace simulator {

using Toml = toml::value;

// A named field at a fixed offset of a record or of a list entry.
struct FieldSpec {
    std::string name;
    Value::Kind type;
    std::uint32_t offset;
    std::uint32_t bytes;  // kInt: 1, 2 or 4; otherwise 4
    const char* takes;    // kForm: the class it takes; otherwise ""
    std::string about;
};

// A list of entries the record points to, written `name = [{...}, ...]`; its
// fields read back as name[i].field, through the record's list as the plugin
// reaches them.
struct ListSpec {
    const char* name;
    std::uint32_t listOffset;   // the pointer to the elements
    std::uint32_t countOffset;  // the element count
    std::uint32_t countBytes;
    bool indirect;              // the elements are pointers to entries of their own
    std::uint32_t entrySize;
    std::size_t most;
    std::vector<FieldSpec> fields;
    const char* about;
};

// What a builder may do with the form being built (World implements it).
class FormBuilder {
public:
    virtual ~FormBuilder() = default;
    virtual testhost::Host& Host() = 0;
    virtual std::uint8_t* Record() = 0;
    virtual const Toml* Written(const std::string& field) const = 0;  // null when left out
    // A whole number of the range, a float, an array of at most `most`
    // elements; bad input throws InputError with the value's line.
    virtual std::int64_t Integer(const Toml& v, const std::string& field, std::int64_t low, std::int64_t high) = 0;
    virtual std::uint32_t FloatBits(const Toml& v, const std::string& field) = 0;
    virtual const std::vector<Toml>& List(const Toml& v, const std::string& field, std::size_t most) = 0;
    virtual void AddField(std::string name, std::function<Value()> read) = 0;
    // The game's lists of enchantments made during play: an entry for this form.
    virtual void AddEnchantmentEntry(bool weaponList, std::int32_t refs) = 0;
};

// A field a builder makes, as `fields` describes it.
struct ExtraFieldDoc {
    const char* name;
    const char* type;   // "Int", "Float", ...
    const char* width;  // "32 bits"
    const char* range;
    const char* about;
};

struct KindSpec {
    const char* name;  // as the scenario's table names it: "spell"
    std::uint32_t formType;
    bool typeWritten;  // the form type is the field `type` instead (0 to 255)
    std::uint32_t size;
    std::uint32_t firstId;  // a form ID left out is this plus the form's place in the file
    std::vector<FieldSpec> fields;
    std::vector<ListSpec> lists;
    std::vector<ExtraFieldDoc> extra;  // what `build` reads and makes
    std::function<void(FormBuilder&)> build;  // empty when the fields and lists say it all
    const char* about;
};

const std::vector<KindSpec>& Kinds();
const KindSpec* FindKind(std::string_view name);  // null for an unknown kind
std::vector<std::string> KindNames();

// The range a field takes, as text: "-2147483648 to 4294967295", "0 to 255", ...
std::string RangeText(const FieldSpec& field);
std::string TypeText(const FieldSpec& field);  // "Int", "Float", "Perk", "yes/no"
// Every field of the kind, one line each, for `velko-host fields`.
std::vector<std::string> DescribeFields(const KindSpec& kind);

}  // namespace simulator

#pragma once
// The forms of a scenario, built as records in the simulated host from the
// table of kinds (kinds.h), and their named fields read back in the units a
// script sees.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulator/argument_text.h"
#include "simulator/scenario.h"
#include "simulator/value.h"

namespace testhost {
class Host;
}

namespace simulator {

struct Reading {
    std::string form;   // the form's name
    std::string field;  // "magicka_cost", "effects[0].cost", ...
    Value value;
};

class World : public FormNames {
public:
    // Builds every form of the scenario in the host; a field that is unknown,
    // of the wrong kind or out of range, and a form ID given twice, throw
    // InputError with the line.
    World(testhost::Host& host, const Scenario& scenario);

    struct Form {
        std::string name;
        std::string kind;
        std::uint32_t formId = 0;
        std::uint8_t* bytes = nullptr;
        std::size_t line = 0;
    };
    const std::vector<Form>& Forms() const { return forms_; }

    const void* Find(const std::string& name) const override;
    std::string ClassOf(const void* form) const override;
    std::string NameOf(const void* form) const;  // "None" for null
    // The form a script object identity is bound to, null if none is.
    const void* FormOfIdentity(const void* identity) const;

    // Every named field of every form, in the order of the scenario.
    std::vector<Reading> Read() const;
    // A field by "Form.field" (the form's name in any case), or nothing.
    std::optional<std::size_t> FieldIndex(const std::string& formDotField) const;
    Reading ReadField(std::size_t index) const;
    std::string Text(const Value& value) const;
    // A value as a report shows it to the reader: as Text, with a declared
    // form's ID after its name ("FireCastSD (0x0003C800)").
    std::string Shown(const Value& value) const;
    // A form ID held in an Int, in hex as written, with the name of the form
    // that has it ("0x0003C7F0 (FireCast)").
    std::string FormIdShown(std::uint32_t formId) const;

private:
    class Builder;
    struct Field {
        std::size_t form;
        std::string name;
        std::function<Value()> read;
    };
    void Build(const FormSpec& declared);

    testhost::Host& host_;
    std::string file_;
    std::vector<Form> forms_;
    std::vector<Field> fields_;
    struct Reference {
        void* at;  // the pointer field to fill
        std::string name;
        std::string cls;  // the class the field takes
        std::size_t line;
        std::string what;
    };
    std::vector<Reference> references_;
    std::vector<std::pair<const void*, std::int32_t>> weaponEnchantments_, armorEnchantments_;
};

// A TOML number, or a text of a special float ("nan", "-inf", ...; value.h),
// as a float's bits; false with the reason.
bool TomlFloat(const Toml& v, std::uint32_t* bits, std::string* why);

// Form IDs as the scenario writes them: "0x0003C7F0".
std::string FormIdText(std::uint32_t formId);

}  // namespace simulator

#pragma once
// The forms of a scenario, built as records in the simulated host, and their
// named fields read back in the units a script sees.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simulator/convert.h"
#include "simulator/scenario.h"

namespace sim {
class Host;
}

namespace simulator {

// One field's content as a script would see it.
struct Value {
    enum class Kind { kInt, kFloat, kForm, kFlag };
    Kind kind = Kind::kInt;
    std::int64_t integer = 0;  // kInt; kFlag: 0 or 1
    float number = 0;          // kFloat
    const void* form = nullptr;  // kForm, null for None
    bool operator==(const Value&) const = default;
};

struct Reading {
    std::string form;   // the form's name
    std::string field;  // "magicka_cost", "effects[0].cost", ...
    Value value;
};

class World : public FormNames {
public:
    // Builds every form of the scenario in the host; a field that is unknown,
    // of the wrong kind or out of range throws InputError with its line.
    World(sim::Host& host, const Scenario& scenario);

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
    std::string Text(const Value& value) const;

private:
    struct Field {
        std::size_t form;
        std::string name;
        std::function<Value()> read;
    };
    void Build(const FormSpec& declared);
    void AddField(std::size_t form, std::string name, std::function<Value()> read);

    sim::Host& host_;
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
};

// The shortest text that reads back as the same float, with ".0" on whole numbers.
std::string FloatText(float f);

}  // namespace simulator

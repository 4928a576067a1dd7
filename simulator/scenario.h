#pragma once
// A scenario file read into its forms and calls: TOML through toml11, checked
// for its shape (known kinds of form, unique names, calls with a text and an
// optional expected result). The fields of each form are checked when the
// records are built (world.h), the calls when they are prepared (calls.h).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <toml.hpp>

namespace simulator {

// Bad input: a message naming the file and line, for exit status 2.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& file, std::size_t line, const std::string& what);
};

using Toml = toml::value;

struct FormSpec {
    std::string kind;  // "spell", "light", ...
    std::string name;
    std::size_t line = 0;
    Toml fields;  // the form's table
};

struct CallSpec {
    std::size_t line = 0;
    std::string text;  // "GetSpellType(Sparks)"
    std::optional<Toml> expect;
};

struct Scenario {
    std::string file;
    std::string about;  // the optional top-level text `about`
    std::vector<FormSpec> forms;  // in the order of the file
    std::vector<CallSpec> calls;
};

// The kinds of form a scenario can declare, as its table names.
const std::vector<std::string>& FormKinds();

Scenario ReadScenarioFile(const std::string& path);
Scenario ReadScenarioText(const std::string& text, const std::string& name);

// The line a value was written on (0 when unknown).
std::size_t LineOf(const Toml& value);

}  // namespace simulator

#pragma once
// A scenario file read into its forms and calls: TOML through toml11, checked
// for its shape (known kinds of form, unique names, calls with a text and
// optional expectations). The text is checked before toml11 reads it: a
// regular file, of at most kMaxScenarioBytes, valid UTF-8, nested at most
// kMaxNesting deep (toml11 recurses once per level). The fields of each form
// are checked when the records are built (world.h), the calls when they are
// prepared (calls.h).

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <toml.hpp>

namespace simulator {

inline constexpr std::size_t kMaxScenarioBytes = 16u << 20;
inline constexpr std::size_t kMaxNesting = 32;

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

// One entry of a call's expect_fields: "Form.field" and the value it must hold.
struct FieldExpectSpec {
    std::string field;
    Toml value;
};

struct CallSpec {
    std::size_t line = 0;
    std::string text;  // "GetSpellType(Sparks)"
    std::optional<Toml> expect;
    std::vector<FieldExpectSpec> expectFields;
};

struct Scenario {
    std::string file;
    std::string about;  // the optional top-level text `about`
    std::vector<FormSpec> forms;  // in the order of the file
    std::vector<CallSpec> calls;
};

// Refuses anything but a regular file (a folder, a device) with a message
// that says what it is.
Scenario ReadScenarioFile(const std::string& path);
Scenario ReadScenarioText(const std::string& text, const std::string& name);

// The files a run names: a file as it is, a folder as its *.toml files in the
// order of their names (an empty folder is refused). Paths are UTF-8.
std::vector<std::string> ScenarioPaths(const std::vector<std::string>& written);

// The line a value was written on (0 when unknown).
std::size_t LineOf(const Toml& value);

}  // namespace simulator

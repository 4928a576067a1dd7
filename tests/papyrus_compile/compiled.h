// Compiles a script in process against the test declarations and reads the
// result back with the tests' own reader; renders code as text lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compile.h"
#include "library.h"
#include "tests/support/pex_reader.h"

namespace papyrus_compile {

// The run's import folder, shared as one run shares it.
inline pex::Library& TestLibrary() {
    static pex::Library library({VELKO_TEST_IMPORTS});
    return library;
}

struct Compiled {
    pex::CompileResult result;
    pexread::ReadResult read;
    std::string Faults() const {
        std::string text;
        for (const pex::Diagnostic& d : result.diagnostics)
            text += "(" + std::to_string(d.at.line) + "," + std::to_string(d.at.column) + "): " + d.message + "\n";
        return text + read.error;
    }
};

inline Compiled CompileText(const std::string& source, const std::string& fileName) {
    pex::CompileSettings settings;
    settings.library = &TestLibrary();
    settings.time = 1797552000;
    Compiled c;
    c.result = pex::Compile(source, fileName, settings);
    if (c.result.ok()) c.read = pexread::ReadPex(c.result.bytes);
    return c;
}

inline std::string Text(const pexread::Value& v) {
    switch (v.kind) {
        case 0: return "none";
        case 1: return v.text;
        case 2: return "\"" + v.text + "\"";
        case 3: return std::to_string(v.integer);
        case 4: {
            char text[32];
            std::snprintf(text, sizeof text, "%g", static_cast<double>(v.real));
            return std::string(text) + "f";
        }
        default: return v.boolean ? "True" : "False";
    }
}

// "mnemonic operand ... [argument ...]" per instruction; a call's arguments
// follow its fixed operands after their count as "(n)".
inline std::vector<std::string> Lines(const pexread::Function& f) {
    std::vector<std::string> lines;
    for (const pexread::Instruction& in : f.code) {
        std::string line = pexread::Mnemonic(in.opcode);
        for (const pexread::Value& v : in.operands) line += " " + Text(v);
        if (in.opcode >= 0x17 && in.opcode <= 0x19) {
            line += " (" + std::to_string(in.arguments.size()) + ")";
            for (const pexread::Value& v : in.arguments) line += " " + Text(v);
        }
        lines.push_back(line);
    }
    return lines;
}

inline const pexread::Function* FindFunction(const pexread::File& file, const std::string& state, const std::string& name) {
    for (const pexread::State& s : file.objects.at(0).states)
        if (s.name == state)
            for (const pexread::Function& f : s.functions)
                if (f.name == name) return &f;
    return nullptr;
}

}  // namespace papyrus_compile

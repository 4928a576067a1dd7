// The declarations of a native-only script, as the parser reads them and the
// writer stores them, and the error both report.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pex {

struct Location {
    int line = 0;
    int column = 0;
};

// An error in the input, at the place a reader of the source should look.
class CompileError : public std::runtime_error {
public:
    CompileError(Location at, const std::string& message) : std::runtime_error(message), at_(at) {}
    Location at() const { return at_; }

private:
    Location at_;
};

struct Parameter {
    std::string name;
    std::string type;  // as written; an array type ends in "[]"
    Location at;
};

struct Function {
    std::string name;
    std::string returnType;  // "None" when the function answers nothing
    std::string doc;         // the doc comment after the declaration, or empty
    Location docAt;
    bool global = false;
    bool native = false;
    std::vector<Parameter> params;
    Location at;
};

struct Script {
    std::string name;
    std::string parent;  // empty when the script extends nothing
    std::string doc;
    Location docAt;
    bool hidden = false;
    bool conditional = false;
    std::vector<Function> functions;  // in source order
    Location at;
};

}  // namespace pex

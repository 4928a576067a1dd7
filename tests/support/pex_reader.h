// Reads a compiled script file (.pex) of the 32-bit game into its fields,
// front to back, refusing anything malformed with the field and offset at
// fault. Written from the format's description, apart from the compiler, so
// that the tests hold the compiler's output against an independent reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pexread {

struct Parameter {
    std::string name;
    std::string type;
};

struct Function {
    std::string name;
    std::string returnType;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::uint8_t flags = 0;  // bit 0 global, bit 1 native
    std::vector<Parameter> params;
};

struct State {
    std::string name;
    std::vector<Function> functions;
};

struct Object {
    std::string name;
    std::uint32_t size = 0;
    std::string parent;
    std::string doc;
    std::uint32_t userFlags = 0;
    std::string autoState;
    std::uint16_t variables = 0;
    std::uint16_t properties = 0;
    std::vector<State> states;
};

struct UserFlag {
    std::string name;
    std::uint8_t bit = 0;
};

struct File {
    std::uint8_t major = 0, minor = 0;
    std::uint16_t gameId = 0;
    std::uint64_t compilationTime = 0;
    std::string sourceName, user, machine;
    std::vector<std::string> strings;
    bool hasDebugInfo = false;
    std::uint64_t modificationTime = 0;
    std::uint16_t debugFunctions = 0;
    std::vector<UserFlag> userFlags;
    std::vector<Object> objects;
};

struct ReadResult {
    bool ok = false;
    std::string error;  // "<field> at offset <n>: <what is wrong>"
    File file;
};

// Files with variables, properties, locals or instructions are refused: a
// native-only script has none, and their records are not read here.
ReadResult ReadPex(const std::vector<std::uint8_t>& bytes);

}  // namespace pexread

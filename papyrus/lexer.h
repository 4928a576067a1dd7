// Splits script source into tokens: identifiers, literals, operators, line
// ends and doc comments; ';' and ';/ /;' comments and '\' continuations
// vanish here. A fault is noted and the lexer goes on, so that one run
// reports every fault of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ast.h"

namespace pex {

enum class TokenKind { Identifier, Integer, Float, String, Doc, Operator, EndOfLine, EndOfFile };

struct Token {
    TokenKind kind = TokenKind::EndOfFile;
    std::string text;  // identifiers, numbers and operators as written; a string's or doc comment's content in 8-bit text
    Location at;
    std::string lower = {};  // Identifier: text in lower case, the form names compare in
    bool reserved = false;  // Identifier: one of the language's reserved words
    std::uint64_t integer = 0;  // Integer: its value, capped just above 2^32 when larger
    float real = 0;             // Float
};

// The tokens of source, ending in one EndOfFile token.
std::vector<Token> Tokenize(const std::string& source, Diagnostics& diagnostics);

// True for a reserved word, given in lower case.
bool IsReservedWord(const std::string& lower);

// A token as a message shows it.
std::string Describe(const Token& token);

}  // namespace pex

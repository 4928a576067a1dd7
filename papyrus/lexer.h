// Splits script source into tokens on demand, dropping comments and joining
// continued lines, so that the parser can report a construct it cannot
// compile before any character of that construct's body is looked at.
#pragma once

#include <string>

#include "script.h"

namespace pex {

enum class TokenKind { Identifier, Integer, Float, String, Doc, LParen, RParen, LBracket, RBracket, Comma, Equals, Minus, EndOfLine, EndOfFile };

struct Token {
    TokenKind kind = TokenKind::EndOfFile;
    std::string text;  // identifiers and numbers as written; a string's or doc comment's content
    Location at;
};

class Lexer {
public:
    explicit Lexer(const std::string& source) : s_(source) {}
    Token Next();

private:
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    bool AtEnd() const { return pos_ >= s_.size(); }
    Location Here() const { return {line_, column_}; }
    void Advance();
    bool AtLineBreak() const { return Peek() == '\n' || Peek() == '\r'; }
    void SkipLineBreak();
    void SkipBlockComment();
    void SkipLineComment();
    Token ReadDoc();
    Token ReadString();
    Token ReadNumber();

    const std::string& s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

// A token as a message shows it.
std::string Describe(const Token& token);

}  // namespace pex

// Tokens of script source: identifiers, literals, punctuation, line ends and
// doc comments; ';' and ';/ /;' comments and '\' continuations vanish here.
#include "lexer.h"

#include <cstdio>

namespace pex {

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Line breaks do not count as space: Next turns them into EndOfLine tokens, which the parser needs
// to find where a declaration ends.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Names a character for an error message. Anything outside visible ASCII is given as its byte
// value, so a space reads "byte 0x20". The cast to unsigned char keeps a byte such as 0xE9 from
// being sign-extended where char is signed.
std::string Printable(char c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // A line of nothing but blanks has to leave here, since substr throws when it is given npos as
    // its start.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}
}  // namespace

// Moves one byte on and keeps the location in step. In a "\r\n" pair the '\r' changes neither
// counter and the '\n' counts the line, so the pair counts once; a lone '\r' counts as a line of
// its own. Columns count bytes, so a tab adds one.
void Lexer::Advance() {
    if (s_[pos_] == '\n' || (s_[pos_] == '\r' && Peek(1) != '\n')) {
        ++line_;
        column_ = 1;
    } else if (s_[pos_] != '\r') {
        ++column_;
    }
    ++pos_;
}

// Takes "\r\n", "\r" or "\n" as one break, and does nothing at other characters or at the end of
// the source.
void Lexer::SkipLineBreak() {
    if (Peek() == '\r') Advance();
    if (Peek() == '\n') Advance();
}

// Stops in front of the line break, so Next still returns an EndOfLine for a line that ends in a
// comment.
void Lexer::SkipLineComment() {
    while (!AtEnd() && !AtLineBreak()) Advance();
}

// Line breaks inside the comment give no token, so the text before and after a comment that spans
// lines counts as one line.
void Lexer::SkipBlockComment() {
    const Location start = Here();
    // Both opening characters go first, so their slash cannot also begin the closing mark: ";/;"
    // is still an open comment.
    Advance();  // ;
    Advance();  // /
    while (!(Peek() == '/' && Peek(1) == ';')) {
        if (AtEnd()) throw CompileError(start, "unterminated block comment: expected '/;' before the end of the file");
        Advance();
    }
    Advance();
    Advance();
}

// The doc comment's text: each line trimmed, blank lines at either end
// dropped, lines joined by a line feed.
Token Lexer::ReadDoc() {
    Token t{TokenKind::Doc, "", Here()};
    Advance();  // {
    std::string line;
    std::string text;
    bool pendingBreak = false;
    auto endLine = [&] {
        const std::string trimmed = Trim(line);
        line.clear();
        if (trimmed.empty()) {
            if (!text.empty()) pendingBreak = true;  // kept only if more text follows
            return;
        }
        if (!text.empty()) text += '\n';
        // A run of blank lines shrinks to one: the lines a, blank, blank, b give "a\n\nb", where
        // the first feed ends a and the second is the blank line.
        if (pendingBreak) text += '\n';
        pendingBreak = false;
        text += trimmed;
    };
    while (Peek() != '}') {
        if (AtEnd()) throw CompileError(t.at, "unterminated doc comment: expected '}' before the end of the file");
        const char c = Peek();
        if (AtLineBreak()) {
            endLine();
            SkipLineBreak();
            continue;
        }
        // Line breaks were handled above, so the control characters refused here are the others. A
        // tab passes and becomes a space.
        if (static_cast<unsigned char>(c) >= 0x80 || (c < 0x20 && c != '\t'))
            throw CompileError(Here(), "a doc comment holds plain ASCII text only, found " + Printable(c));
        line += c == '\t' ? ' ' : c;
        Advance();
    }
    // The last line has no break to flush it; without this call a one-line doc comment would come
    // out empty.
    endLine();
    Advance();  // }
    t.text = text;
    return t;
}

Token Lexer::ReadString() {
    Token t{TokenKind::String, "", Here()};
    Advance();  // "
    while (Peek() != '"') {
        if (AtEnd() || AtLineBreak()) throw CompileError(t.at, "unterminated string: expected '\"' on the same line");
        char c = Peek();
        // The escape's second character is consumed by the shared Advance below, so an escaped
        // quote never reaches the loop's test and cannot end the string.
        if (c == '\\') {
            Advance();
            const char e = Peek();
            if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else if (e == '\\' || e == '"') c = e;
            else throw CompileError(Here(), "unknown escape in a string: expected \\n, \\t, \\\\ or \\\"");
        }
        t.text += c;
        Advance();
    }
    Advance();
    return t;
}

// Keeps the digits as written and checks no range; the parser does that in CheckIntRange. A sign
// is not part of the number but a Minus token before it.
Token Lexer::ReadNumber() {
    Token t{TokenKind::Integer, "", Here()};
    auto take = [&] {
        t.text += Peek();
        Advance();
    };
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
        take();
        take();
        if (!IsHexDigit(Peek())) throw CompileError(Here(), "expected a hexadecimal digit after '0x'");
        while (IsHexDigit(Peek())) take();
    } else {
        while (IsDigit(Peek())) take();
        if (Peek() == '.') {
            t.kind = TokenKind::Float;
            take();
            if (!IsDigit(Peek())) throw CompileError(Here(), "expected a digit after the decimal point");
            while (IsDigit(Peek())) take();
        }
    }
    // Without this, "12abc" would split into the number 12 and the identifier abc.
    if (IsLetter(Peek())) throw CompileError(Here(), "expected the end of the number, found " + Printable(Peek()));
    return t;
}

Token Lexer::Next() {
    // Comments and continued lines give no token, so they start the loop again. At the end of the
    // source nothing is consumed, and further calls keep returning EndOfFile.
    for (;;) {
        while (IsSpace(Peek())) Advance();
        if (AtEnd()) return {TokenKind::EndOfFile, "", Here()};
        const char c = Peek();
        const Location at = Here();
        if (c == ';') {
            if (Peek(1) == '/') SkipBlockComment();
            else SkipLineComment();
            continue;
        }
        if (AtLineBreak()) {
            SkipLineBreak();
            return {TokenKind::EndOfLine, "", at};
        }
        if (c == '\\') {
            // The line goes on: only blanks and a comment may follow.
            Advance();
            while (IsSpace(Peek())) Advance();
            // A block comment is not skipped here and falls into the error below, as it could run
            // past the line break being joined.
            if (Peek() == ';' && Peek(1) != '/') SkipLineComment();
            if (!AtLineBreak() && !AtEnd())
                throw CompileError(Here(), "expected the end of the line after '\\', found " + Printable(Peek()));
            // The break is consumed without an EndOfLine, which is what joins the two lines for
            // the parser.
            SkipLineBreak();
            continue;
        }
        if (c == '{') return ReadDoc();
        if (c == '"') return ReadString();
        if (IsDigit(c)) return ReadNumber();
        if (IsLetter(c)) {
            Token t{TokenKind::Identifier, "", at};
            while (IsLetter(Peek()) || IsDigit(Peek())) {
                t.text += Peek();
                Advance();
            }
            return t;
        }
        TokenKind kind;
        switch (c) {
            case '(': kind = TokenKind::LParen; break;
            case ')': kind = TokenKind::RParen; break;
            case '[': kind = TokenKind::LBracket; break;
            case ']': kind = TokenKind::RBracket; break;
            case ',': kind = TokenKind::Comma; break;
            case '=': kind = TokenKind::Equals; break;
            case '-': kind = TokenKind::Minus; break;
            default: throw CompileError(at, "unexpected character " + Printable(c));
        }
        Advance();
        return {kind, std::string(1, c), at};
    }
}

// Strings and doc comments are named by kind alone, since their content may hold line feeds that
// would break up a message.
std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::Identifier:
        case TokenKind::Integer:
        case TokenKind::Float: return "'" + token.text + "'";
        case TokenKind::String: return "a string";
        case TokenKind::Doc: return "a doc comment";
        case TokenKind::EndOfLine: return "the end of the line";
        case TokenKind::EndOfFile: return "the end of the file";
        default: return "'" + token.text + "'";
    }
}

}  // namespace pex

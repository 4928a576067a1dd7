// Tokens of script source. Texts inside strings and doc comments are read as
// UTF-8 and stored in the game's 8-bit text (Windows-1252): a character it
// cannot hold is refused where it stands.
#include "lexer.h"

#include <cstdio>
#include <cstdlib>

namespace pex {

namespace {
// Explicit ASCII ranges keep the locale and the sign of char out of the test; a byte from 0x80 up
// is no letter, so names are ASCII only.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A space or a control character shows as its byte value, since quoted it could not be seen. The
// cast through unsigned char keeps a byte such as 0xE2 from widening to 0xFFFFFFE2.
std::string Printable(char c) {
    if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Windows-1252's bytes 0x80-0x9F; 0 where the byte holds no character.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The 8-bit byte for a code point, or -1.
int ToCp1252(std::uint32_t cp) {
    // Code points 0x80-0x9F are left out here because Windows-1252 gives those bytes to other
    // characters. They match nothing in the table and end as -1, while U+20AC is found at index 0
    // and becomes 0x80.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return 0x80 + i;
    return -1;
}

// Next() takes the first entry that matches, so the two-character operators must stay ahead of the
// single ones; otherwise "<=" would come out as "<" and "=".
const char* const kOperators[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "(", ")", "[",
                                  "]",  ",",  ".",  "=",  "<",  ">",  "+",  "-",  "*",  "/",  "%",  "!"};

class Lexer {
public:
    Lexer(const std::string& source, Diagnostics& diagnostics) : s_(source), diagnostics_(diagnostics) {}

    // The EndOfFile token is pushed before the loop ends, so the result is not empty even for an
    // empty source, and a parser can look for that token instead of checking the size.
    std::vector<Token> Run() {
        std::vector<Token> tokens;
        for (;;) {
            Token t = Next();
            const bool end = t.kind == TokenKind::EndOfFile;
            tokens.push_back(std::move(t));
            if (end) return tokens;
        }
    }

private:
    // Past the end this gives '\0', which lets callers look ahead without a bounds check. A NUL
    // byte in the source looks the same, so loops that must stop at the end ask AtEnd().
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    bool AtEnd() const { return pos_ >= s_.size(); }
    Location Here() const { return {line_, column_}; }
    bool AtLineBreak() const { return Peek() == '\n' || Peek() == '\r'; }
    void Error(Location at, const std::string& message) { diagnostics_.push_back({at, message}); }

    // Moves one byte and keeps the place in step; the position must not be at the end. In "\r\n"
    // the '\r' changes neither line nor column and the '\n' counts the line, while a lone '\r'
    // counts as a line of its own. Columns count bytes, so a two-byte UTF-8 character moves the
    // column by two.
    void Advance() {
        if (s_[pos_] == '\n' || (s_[pos_] == '\r' && Peek(1) != '\n')) {
            ++line_;
            column_ = 1;
        } else if (s_[pos_] != '\r') {
            ++column_;
        }
        ++pos_;
    }

    // Takes "\r\n" as one break, or a lone '\r' or '\n'. At the end of the source it does nothing,
    // which the continuation case in Next() relies on.
    void SkipLineBreak() {
        if (Peek() == '\r') Advance();
        if (Peek() == '\n') Advance();
    }

    // Appends the character at the position to out in 8-bit text, or notes
    // why it cannot be held; moves past it either way.
    void TakeText(std::string& out) {
        const unsigned char c = static_cast<unsigned char>(Peek());
        if (c < 0x80) {
            out += static_cast<char>(c);
            Advance();
            return;
        }
        const Location at = Here();
        int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // The lead byte's low bits start the code point and each following byte adds six more. For
        // E2 82 AC that is 0x2, then 0x82, then 0x20AC, which ToCp1252 turns into the byte 0x80.
        std::uint32_t cp = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
        for (int i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(Peek(static_cast<std::size_t>(i)));
            // A sequence cut off by the end of the source fails here too, because Peek gives '\0'
            // there.
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (length == 0) {
            Error(at, "text that is not UTF-8: " + Printable(static_cast<char>(c)));
            // Only the lead byte is passed, so whatever broke the sequence is read again for
            // itself: a quote right after it still closes the string.
            Advance();
            return;
        }
        for (int i = 0; i < length; ++i) Advance();
        const int byte = ToCp1252(cp);
        if (byte < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "the character U+%04X cannot be held in the game's 8-bit text (Windows-1252)",
                          static_cast<unsigned>(cp));
            Error(at, text);
            return;
        }
        out += static_cast<char>(byte);
    }

    // Expects the position on ";/". Both characters are passed before the search, so the opener's
    // '/' cannot serve as part of the closing "/;". Comments do not nest, and line breaks inside
    // give no EndOfLine token, so code before and after the comment stays on one line for the
    // parser.
    bool SkipBlockComment() {
        const Location start = Here();
        Advance();
        Advance();
        while (!(Peek() == '/' && Peek(1) == ';')) {
            if (AtEnd()) {
                Error(start, "unterminated block comment: expected '/;' before the end of the file");
                return false;
            }
            Advance();
        }
        Advance();
        Advance();
        return true;
    }

    // The doc comment's text: each line trimmed, blank lines at either end
    // dropped, lines joined by a line feed.
    Token ReadDoc() {
        Token t{TokenKind::Doc, "", Here()};
        Advance();
        std::string line;
        std::string text;
        bool pendingBreak = false;
        auto endLine = [&] {
            const std::string trimmed = Trim(line);
            line.clear();
            if (trimmed.empty()) {
                // Several blank lines in a row set the same flag, so they shrink to one: "a", "",
                // "", "b" becomes "a\n\nb".
                if (!text.empty()) pendingBreak = true;  // kept only if more text follows
                return;
            }
            if (!text.empty()) text += '\n';
            if (pendingBreak) text += '\n';
            pendingBreak = false;
            text += trimmed;
        };
        while (Peek() != '}') {
            if (AtEnd()) {
                Error(t.at, "unterminated doc comment: expected '}' before the end of the file");
                // Turned into the EndOfFile token, it ends Run() with the position already at the
                // end; the text gathered so far is dropped.
                t.kind = TokenKind::EndOfFile;
                return t;
            }
            const char c = Peek();
            // Line breaks must be tested before the control characters below, as they are under
            // 0x20 themselves.
            if (AtLineBreak()) {
                endLine();
                SkipLineBreak();
                continue;
            }
            if (c == '\t') {
                line += ' ';
                Advance();
            } else if (static_cast<unsigned char>(c) < 0x20) {
                Error(Here(), "a doc comment cannot hold the control character " + Printable(c));
                Advance();
            } else {
                TakeText(line);
            }
        }
        // The text between the last line break and '}' has not been through endLine yet.
        endLine();
        Advance();
        t.text = text;
        return t;
    }

    Token ReadString() {
        Token t{TokenKind::String, "", Here()};
        Advance();
        while (Peek() != '"') {
            if (AtEnd() || AtLineBreak()) {
                Error(t.at, "unterminated string: expected '\"' on the same line");
                // The line break is left in place, so the parser still gets the text read so far
                // and then an EndOfLine.
                return t;
            }
            if (Peek() == '\\') {
                Advance();
                const char e = Peek();
                if (e == 'n') t.text += '\n';
                else if (e == 't') t.text += '\t';
                else if (e == '\\' || e == '"') t.text += e;
                else Error(Here(), "unknown escape in a string: expected \\n, \\t, \\\\ or \\\"");
                // Passes the escaped character, so an escaped quote does not close the string and
                // an unknown escape adds nothing. At a line break or the end it stays put, and the
                // loop then reports the unterminated string.
                if (!AtEnd() && !AtLineBreak()) Advance();
                continue;
            }
            TakeText(t.text);
        }
        Advance();
        return t;
    }

    // Reads no sign: "-5" comes out as the operator "-" and the integer 5.
    Token ReadNumber() {
        Token t{TokenKind::Integer, "", Here()};
        auto take = [&] {
            t.text += Peek();
            Advance();
        };
        auto add = [&](unsigned digit, unsigned base) {
            // Stops adding digits once the value is past 32 bits, so the 64-bit sum cannot
            // overflow. 99999999999 stays at 9999999999: such a value only tells that the number
            // is too large, not what it was.
            if (t.integer <= 0xFFFFFFFFull) t.integer = t.integer * base + digit;
        };
        if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
            take();
            take();
            if (!IsHexDigit(Peek())) Error(Here(), "expected a hexadecimal digit after '0x'");
            while (IsHexDigit(Peek())) {
                const char c = Peek();
                // Setting bit 0x20 makes the letter lower case, so 'F' and 'f' both give 15 and
                // "0x1F" adds up to 1 * 16 + 15 = 31.
                add(static_cast<unsigned>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10), 16);
                take();
            }
        } else {
            while (IsDigit(Peek())) {
                add(static_cast<unsigned>(Peek() - '0'), 10);
                take();
            }
            // The point belongs to the number only if a digit follows; otherwise it is left to
            // become an operator token. A Float's value is in real, while integer keeps just the
            // whole part.
            if (Peek() == '.' && IsDigit(Peek(1))) {
                t.kind = TokenKind::Float;
                take();
                while (IsDigit(Peek())) take();
                t.real = std::strtof(t.text.c_str(), nullptr);
            }
        }
        // There is no exponent form, so "1e5" ends up here. The letters and digits that follow are
        // skipped with one message, and the number read before them is still returned.
        if (IsLetter(Peek())) {
            Error(Here(), "expected the end of the number, found " + Printable(Peek()));
            while (IsLetter(Peek()) || IsDigit(Peek())) Advance();
        }
        return t;
    }

    // Loops because comments, continuations and unexpected characters give no token; each of them
    // starts the search again from the new position.
    Token Next() {
        for (;;) {
            while (IsSpace(Peek())) Advance();
            if (AtEnd()) return {TokenKind::EndOfFile, "", Here()};
            const char c = Peek();
            const Location at = Here();
            if (c == ';') {
                // The block form must be tested first, as it also begins with ';'. A line comment
                // stops before the line break, so its line still gets an EndOfLine token.
                if (Peek(1) == '/') {
                    if (!SkipBlockComment()) pos_ = s_.size();
                } else {
                    while (!AtEnd() && !AtLineBreak()) Advance();
                }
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
                // A block comment is not accepted after '\' and falls to the error below.
                if (Peek() == ';' && Peek(1) != '/') {
                    while (!AtEnd() && !AtLineBreak()) Advance();
                }
                if (!AtLineBreak() && !AtEnd()) {
                    Error(Here(), "expected the end of the line after '\\', found " + Printable(Peek()));
                    while (!AtEnd() && !AtLineBreak()) Advance();
                }
                // Passing the break without a token is what joins the two lines, and it happens
                // even after the error above.
                SkipLineBreak();
                continue;
            }
            if (c == '{') return ReadDoc();
            if (c == '"') return ReadString();
            if (IsDigit(c)) return ReadNumber();
            if (IsLetter(c)) {
                const std::size_t start = pos_;
                while (IsLetter(Peek()) || IsDigit(Peek())) Advance();
                Token t{TokenKind::Identifier, s_.substr(start, pos_ - start), at};
                t.lower = t.text;
                for (char& l : t.lower)
                    if (l >= 'A' && l <= 'Z') l = static_cast<char>(l - 'A' + 'a');
                // A reserved word keeps the kind Identifier; only this flag tells it from a name.
                t.reserved = IsReservedWord(t.lower);
                return t;
            }
            for (const char* op : kOperators) {
                const std::size_t n = op[1] ? 2 : 1;
                if (Peek() == op[0] && (n == 1 || Peek(1) == op[1])) {
                    for (std::size_t i = 0; i < n; ++i) Advance();
                    return {TokenKind::Operator, op, at};
                }
            }
            // A run of characters the language has no use for is one fault.
            Error(at, "unexpected character " + Printable(c));
            // The character at hand passes all these tests, so the loop moves at least one byte
            // and Next() cannot stall. Operators inside the run go with it: "@==" is one fault.
            while (!AtEnd() && !IsSpace(Peek()) && !AtLineBreak() && !IsLetter(Peek()) && !IsDigit(Peek()) &&
                   Peek() != '"' && Peek() != ';')
                Advance();
        }
    }

    // Held by reference, so the source must outlive the lexer; Tokenize uses it for a single call.
    const std::string& s_;
    Diagnostics& diagnostics_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};
}  // namespace

// Faults are appended to diagnostics and entries already there are kept.
std::vector<Token> Tokenize(const std::string& source, Diagnostics& diagnostics) {
    return Lexer(source, diagnostics).Run();
}

bool IsReservedWord(const std::string& lower) {
    static const char* const kReserved[] = {
        "as",          "auto",     "autoreadonly", "bool",   "else",    "elseif",   "endevent", "endfunction", "endif",
        "endproperty", "endstate", "endwhile",     "event",  "extends", "false",    "float",    "function",    "global",
        "if",          "import",   "int",          "length", "native",  "new",      "none",     "parent",      "property",
        "return",      "scriptname", "self",       "state",  "string",  "true",     "while"};
    // The bounds are the shortest and longest words in the list, "as" and "autoreadonly"; a longer
    // word added there needs the upper bound raised.
    if (lower.size() < 2 || lower.size() > 12) return false;
    for (const char* r : kReserved)
        if (r[0] == lower[0] && lower == r) return true;
    return false;
}

std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::String: return "a string";
        case TokenKind::Doc: return "a doc comment";
        case TokenKind::EndOfLine: return "the end of the line";
        case TokenKind::EndOfFile: return "the end of the file";
        // Identifiers, numbers and operators are quoted as written.
        default: return "'" + token.text + "'";
    }
}

}  // namespace pex

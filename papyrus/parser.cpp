// The grammar of a native-only script: the Scriptname line with its parent
// and flags, an optional doc comment, then native function declarations,
// each with an optional doc comment. Everything else is refused by name.
#include "parser.h"

#include <cctype>
#include <cstdint>
#include <map>

#include "lexer.h"
#include "../text/text.h"

namespace pex {

namespace {

using text::Lower;

bool Is(const Token& t, const char* word) { return t.kind == TokenKind::Identifier && Lower(t.text) == word; }

// The language's reserved words; none of them can name a script, function,
// parameter or type other than the base types.
constexpr const char* kReserved[] = {
    "as",       "auto",   "autoreadonly", "bool",   "else",   "elseif",     "endevent", "endfunction", "endif",
    "endproperty", "endstate", "endwhile", "event", "extends", "false",     "float",    "function",    "global",
    "if",       "import", "int",          "length", "native", "new",        "none",     "parent",      "property",
    "return",   "scriptname", "self",     "state",  "string", "true",       "while"};
constexpr const char* kBaseTypes[] = {"bool", "int", "float", "string"};

bool IsReserved(const std::string& word) {
    const std::string w = Lower(word);
    for (const char* r : kReserved)
        if (w == r) return true;
    return false;
}

bool IsBaseType(const std::string& word) {
    const std::string w = Lower(word);
    for (const char* b : kBaseTypes)
        if (w == b) return true;
    return false;
}

std::string Where(Location at) { return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column); }

class Parser {
public:
    explicit Parser(const std::string& source) : lexer_(source) { Advance(); }

    Script Parse() {
        Script script;
        SkipLineEnds();
        if (!Is(tok_, "scriptname")) throw CompileError(tok_.at, "expected the 'Scriptname' line first, found " + Describe(tok_));
        script.at = tok_.at;
        Advance();
        script.name = Name("the script's name");
        if (Is(tok_, "extends")) {
            Advance();
            script.parent = Name("the name of the script it extends");
        }
        std::map<std::string, Location> seen;
        while (tok_.kind == TokenKind::Identifier) {
            const std::string flag = Lower(tok_.text);
            if (flag != "hidden" && flag != "conditional")
                throw CompileError(tok_.at, "unknown script flag '" + tok_.text + "': expected Hidden or Conditional");
            Once(seen, flag);
            (flag == "hidden" ? script.hidden : script.conditional) = true;
            Advance();
        }
        if (tok_.kind != TokenKind::Doc) ExpectLineEnd("the end of the Scriptname line");
        script.doc = OptionalDoc(script.docAt);

        std::map<std::string, Location> functions;
        for (SkipLineEnds(); tok_.kind != TokenKind::EndOfFile; SkipLineEnds()) {
            Function f = Declaration();
            const auto [it, added] = functions.emplace(Lower(f.name), f.at);
            if (!added)
                throw CompileError(f.at, "function '" + f.name + "' is already declared at " + Where(it->second) +
                                             " (names ignore case)");
            script.functions.push_back(std::move(f));
        }
        return script;
    }

private:
    void Advance() { tok_ = lexer_.Next(); }

    void SkipLineEnds() {
        while (tok_.kind == TokenKind::EndOfLine) Advance();
    }

    void ExpectLineEnd(const std::string& what) {
        if (tok_.kind != TokenKind::EndOfLine && tok_.kind != TokenKind::EndOfFile)
            throw CompileError(tok_.at, "expected " + what + ", found " + Describe(tok_));
    }

    void Once(std::map<std::string, Location>& seen, const std::string& flag) {
        const auto [it, added] = seen.emplace(flag, tok_.at);
        if (!added) throw CompileError(tok_.at, "flag '" + tok_.text + "' is given twice");
    }

    std::string Name(const std::string& what) {
        if (tok_.kind != TokenKind::Identifier) throw CompileError(tok_.at, "expected " + what + ", found " + Describe(tok_));
        if (IsReserved(tok_.text))
            throw CompileError(tok_.at, "expected " + what + ", found the reserved word '" + tok_.text + "'");
        std::string name = tok_.text;
        Advance();
        return name;
    }

    // A base type or a script name, with "[]" for an array.
    std::string Type(const std::string& what) {
        if (tok_.kind != TokenKind::Identifier || (IsReserved(tok_.text) && !IsBaseType(tok_.text)))
            throw CompileError(tok_.at, "expected " + what + " (Bool, Int, Float, String or a script name), found " +
                                            Describe(tok_));
        std::string type = tok_.text;
        Advance();
        if (tok_.kind == TokenKind::LBracket) {
            Advance();
            if (tok_.kind != TokenKind::RBracket) throw CompileError(tok_.at, "expected ']' after '[' in an array type, found " + Describe(tok_));
            Advance();
            type += "[]";
        }
        return type;
    }

    // The doc comment after the line just read, on the same line or the next.
    std::string OptionalDoc(Location& at) {
        if (tok_.kind != TokenKind::Doc) {
            ExpectLineEnd("the end of the line");
            SkipLineEnds();
        }
        if (tok_.kind != TokenKind::Doc) return "";
        at = tok_.at;
        std::string doc = tok_.text;
        Advance();
        ExpectLineEnd("the end of the line after the doc comment");
        return doc;
    }

    // A declaration at the start of a line, or an error naming what stands there.
    Function Declaration() {
        const Token first = tok_;
        if (first.kind == TokenKind::Doc)
            throw CompileError(first.at, "a doc comment belongs right after the Scriptname line or a function declaration");
        if (first.kind != TokenKind::Identifier)
            throw CompileError(first.at, "expected a function declaration, found " + Describe(first));
        const std::string word = Lower(first.text);
        if (word == "function") return FunctionRest("None");
        if (word == "none") Type("a return type");  // throws: None is no type
        if (word == "event") throw CompileError(first.at, "an Event cannot be compiled here: only native functions can");
        if (word == "state" || word == "auto" || word == "endstate")
            throw CompileError(first.at, "a State block cannot be compiled here: only native functions outside any state");
        if (word == "import") throw CompileError(first.at, "Import cannot be compiled here: name scripts in full");
        if (word == "scriptname") throw CompileError(first.at, "a second Scriptname line: a file holds one script");
        if (word == "endfunction")
            throw CompileError(first.at, "'EndFunction' ends a function body, and a native function has no body");
        if (IsReserved(first.text) && !IsBaseType(first.text))
            throw CompileError(first.at, "expected a function declaration, found '" + first.text +
                                             "': statements belong in a function body, and a native function has none");
        const std::string type = Type("a return type");
        if (Is(tok_, "function")) return FunctionRest(type);
        if (Is(tok_, "property")) throw CompileError(tok_.at, "a Property cannot be compiled here: only native functions can");
        if (tok_.kind == TokenKind::Identifier)
            throw CompileError(tok_.at, "a variable cannot be compiled here: only native functions can");
        throw CompileError(tok_.at, "expected 'Function' after the return type, found " + Describe(tok_));
    }

    Function FunctionRest(const std::string& returnType) {
        Advance();  // Function
        Function f;
        f.returnType = returnType;
        f.at = tok_.at;
        f.name = Name("the function's name");
        if (tok_.kind != TokenKind::LParen) throw CompileError(tok_.at, "expected '(' after the function's name, found " + Describe(tok_));
        Advance();
        std::map<std::string, Location> names;
        bool defaults = false;
        if (tok_.kind != TokenKind::RParen) {
            for (;;) {
                Parameter p;
                p.type = Type("a parameter type");
                p.at = tok_.at;
                p.name = Name("the parameter's name");
                const auto [it, added] = names.emplace(Lower(p.name), p.at);
                if (!added)
                    throw CompileError(p.at, "parameter '" + p.name + "' is already declared at " + Where(it->second) +
                                                 " (names ignore case)");
                if (tok_.kind == TokenKind::Equals) {
                    Advance();
                    Default(p);
                    defaults = true;
                } else if (defaults) {
                    throw CompileError(p.at, "parameter '" + p.name + "' needs a default value: it follows one that has one");
                }
                f.params.push_back(p);
                if (tok_.kind == TokenKind::RParen) break;
                if (tok_.kind != TokenKind::Comma)
                    throw CompileError(tok_.at, "expected ',' or ')' after a parameter, found " + Describe(tok_));
                Advance();
            }
        }
        Advance();  // )
        std::map<std::string, Location> seen;
        while (tok_.kind == TokenKind::Identifier) {
            const std::string flag = Lower(tok_.text);
            if (flag != "global" && flag != "native")
                throw CompileError(tok_.at, "unknown function flag '" + tok_.text + "': expected Global or Native");
            Once(seen, flag);
            (flag == "global" ? f.global : f.native) = true;
            Advance();
        }
        if (tok_.kind != TokenKind::Doc) ExpectLineEnd("Global, Native or the end of the line");
        if (!f.native)
            throw CompileError(f.at, "function '" + f.name + "' is not Native: only native functions, which have no body, "
                                     "can be compiled here");
        f.doc = OptionalDoc(f.docAt);
        return f;
    }

    // A default value: parsed and checked against the type, not stored.
    void Default(const Parameter& p) {
        const Token value = tok_;
        const std::string type = Lower(p.type);
        const bool negative = value.kind == TokenKind::Minus;
        if (negative) Advance();
        const Token& v = tok_;
        auto wrong = [&](const std::string& wanted) {
            return CompileError(value.at, "expected " + wanted + " as the default of " + p.type + " parameter '" + p.name +
                                              "', found " + Describe(v));
        };
        const bool isNumber = v.kind == TokenKind::Integer || v.kind == TokenKind::Float;
        if (negative && !isNumber) throw CompileError(v.at, "expected a number after '-', found " + Describe(v));
        if (type == "int") {
            if (v.kind != TokenKind::Integer) throw wrong("an Int");
            CheckIntRange(v, negative);
        } else if (type == "float") {
            if (!isNumber) throw wrong("a number");
            if (v.kind == TokenKind::Integer) CheckIntRange(v, negative);
        } else if (type == "bool") {
            if (!Is(v, "true") && !Is(v, "false")) throw wrong("True or False");
        } else if (type == "string") {
            if (v.kind != TokenKind::String) throw wrong("a string");
        } else if (!Is(v, "none")) {
            throw wrong("None");
        }
        Advance();
    }

    void CheckIntRange(const Token& v, bool negative) {
        const bool hex = v.text.size() > 2 && (v.text[1] == 'x' || v.text[1] == 'X');
        const std::string digits = hex ? v.text.substr(2) : v.text;
        std::uint64_t value = 0;
        for (char c : digits) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
            if (value > 0xFFFFFFFFull) break;
        }
        const std::uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
        if (value > limit) throw CompileError(v.at, "the number " + v.text + " does not fit in an Int");
    }

    Lexer lexer_;
    Token tok_;
};

}  // namespace

Script ParseScript(const std::string& source) { return Parser(source).Parse(); }

}  // namespace pex

// The grammar of a script: the Scriptname line, then imports, variables,
// properties, functions, events and states; statements one per line;
// expressions by the language's precedence (lowest first: ||, &&,
// comparisons, + -, * / %, unary - and !, as, member and index, atoms).
// After a fault the parser notes it and goes on at the next line; a block
// that meets the end of an enclosing one reports its own missing end.
#include "parser.h"

#include <map>

#include "lexer.h"
#include "../text/text.h"

namespace pex {


namespace {

// Written in lower case, because IsBaseType lowers the word before it compares.
constexpr const char* kBaseTypes[] = {"bool", "int", "float", "string"};


// The places that read a type use this to let these words through although they may be reserved: a
// reserved word is refused as a type unless it is one of the four.
bool IsBaseType(const std::string& word) {
    const std::string w = Lower(word);
    for (const char* b : kBaseTypes)
        if (w == b) return true;
    return false;
}

// Unwinds the parse of a file nested too deep; its fault is already noted.
struct TooDeep {};

// Recursive descent over a token list with one position, pos_. A method that fails has already
// noted its fault and moved to the end of the line, so its caller just returns false or null and
// must not report again. The list must end with an EndOfFile token, since Tok reads t_ without a
// bounds check.
class Parser {
public:
    Parser(std::vector<Token> tokens, Diagnostics& diagnostics, bool declarationsOnly)
        : t_(std::move(tokens)), diagnostics_(diagnostics), declarationsOnly_(declarationsOnly) {}

    // Used once per Parser, as nothing resets pos_. On TooDeep the script keeps the declarations
    // added so far; the one being read is lost, because a declaration is added to its list only
    // after it was read.
    ScriptDecl Parse() {
        ScriptDecl script;
        try {
            Header(script);
            for (SkipLineEnds(); !AtEnd(); SkipLineEnds()) TopLevel(script);
        } catch (const TooDeep&) {
        }
        return script;
    }

private:
    const Token& Tok() const { return t_[pos_]; }
    // Looking past the end gives the last token, so lookahead near the end of the file needs no
    // check by the caller.
    const Token& PeekTok(std::size_t ahead) const {
        return pos_ + ahead < t_.size() ? t_[pos_ + ahead] : t_.back();
    }
    bool AtEnd() const { return Tok().kind == TokenKind::EndOfFile; }
    // Stays on the EndOfFile token however often it is called, which is what lets EndLine and the
    // error paths advance without a test.
    void Advance() {
        if (!AtEnd()) ++pos_;
    }
    // The word must be given in lower case, as it is compared with the lowered text. The test of
    // the kind keeps a string literal that reads the same from matching.
    bool Is(const char* word) const { return Tok().kind == TokenKind::Identifier && Tok().lower == word; }
    bool IsOp(const char* op) const { return Tok().kind == TokenKind::Operator && Tok().text == op; }
    bool AtLineEnd() const { return Tok().kind == TokenKind::EndOfLine || AtEnd(); }

    void Error(Location at, const std::string& message) { diagnostics_.push_back({at, message}); }

    // Notes a fault at the current token and moves to the end of its line.
    void Fail(const std::string& message) {
        // The fault must be noted before the line is skipped, as Tok() names another token
        // afterwards.
        Error(Tok().at, message);
        SkipLine();
    }
    void SkipLine() {
        while (!AtLineEnd()) Advance();
    }
    void SkipLineEnds() {
        while (Tok().kind == TokenKind::EndOfLine) Advance();
    }
    // The end of a line; a fault when something else stands there.
    void EndLine(const std::string& what) {
        // Whether or not something extra stood there, the position is at the line's end now and
        // the Advance below steps over it. Extra words thus cost one message and the next line is
        // read normally.
        if (!AtLineEnd()) Fail("expected the end of the line after " + what + ", found " + Describe(Tok()));
        Advance();
    }

    // Counts the nesting for as long as the object lives, across every way out of the method that
    // holds it. Statement, Expression, Arguments, a parenthesis and a unary operator each hold
    // one, which bounds the depth of the recursion and so the use of the stack.
    class Nesting {
    public:
        explicit Nesting(Parser& p) : p_(p) {
            // When this throws, the destructor of this object does not run and depth_ keeps the
            // extra count. That has no effect, because TooDeep ends the whole parse.
            if (++p_.depth_ > kMaxNesting) {
                p_.Error(p_.Tok().at, "blocks and parentheses nested more than " + std::to_string(kMaxNesting) +
                                          " deep: the compiler stops reading the file here");
                throw TooDeep{};
            }
        }
        ~Nesting() { --p_.depth_; }

    private:
        Parser& p_;
    };

    // Counts an operator of the statement being read.
    void Operator() {
        // Nesting does not see a long chain such as a + b + c: Level and Postfix read it in a
        // loop, yet each step puts the tree built so far one level deeper. This limit bounds that
        // depth. Statement sets the count back to 0 when it starts.
        if (++operators_ > kMaxOperators) {
            Error(Tok().at, "a statement of more than " + std::to_string(kMaxOperators) +
                                " operators, member accesses and calls: the compiler stops reading the file here");
            throw TooDeep{};
        }
    }

    // Reads a name that the script itself chooses, so a reserved word is refused, with a message
    // of its own. name and at are set only on success.
    bool Name(std::string& name, Location& at, const std::string& what) {
        if (Tok().kind != TokenKind::Identifier) {
            Fail("expected " + what + ", found " + Describe(Tok()));
            return false;
        }
        if (Tok().reserved) {
            Fail("expected " + what + ", found the reserved word '" + Tok().text + "'");
            return false;
        }
        name = Tok().text;
        at = Tok().at;
        Advance();
        return true;
    }

    // Sets name and place before it looks for the brackets, so type may be half filled when this
    // returns false. It never sets array back to false; the callers pass a fresh TypeName.
    bool Type(TypeName& type, const std::string& what) {
        if (Tok().kind != TokenKind::Identifier || (Tok().reserved && !IsBaseType(Tok().text))) {
            Fail("expected " + what + " (Bool, Int, Float, String or a script name), found " + Describe(Tok()));
            return false;
        }
        type.name = Tok().text;
        type.at = Tok().at;
        Advance();
        if (IsOp("[")) {
            Advance();
            if (!IsOp("]")) {
                Fail("expected ']' after '[' in an array type, found " + Describe(Tok()));
                return false;
            }
            Advance();
            type.array = true;
        }
        return true;
    }

    // A literal, with a '-' before a number folded into it.
    bool ParseLiteral(Literal& lit, const std::string& what) {
        // Taken before the sign is read, so a fault about a negative number points at the '-'.
        lit.at = Tok().at;
        bool negative = false;
        if (IsOp("-")) {
            negative = true;
            Advance();
            if (Tok().kind != TokenKind::Integer && Tok().kind != TokenKind::Float) {
                Fail("expected a number after '-', found " + Describe(Tok()));
                return false;
            }
        }
        const Token& v = Tok();
        if (v.kind == TokenKind::Integer) {
            if (!IntValue(v, negative, lit.integer)) return false;
            lit.kind = Literal::Kind::Int;
        } else if (v.kind == TokenKind::Float) {
            lit.kind = Literal::Kind::Float;
            lit.real = negative ? -v.real : v.real;
        } else if (v.kind == TokenKind::String) {
            lit.kind = Literal::Kind::String;
            lit.text = v.text;
        } else if (Is("true") || Is("false")) {
            lit.kind = Literal::Kind::Bool;
            lit.boolean = Is("true");
        } else if (Is("none")) {
            lit.kind = Literal::Kind::None;
        } else {
            Fail("expected " + what + " (a number, a string, True, False or None), found " + Describe(v));
            return false;
        }
        Advance();
        return true;
    }

    // The limit depends on how the number is written. Decimal goes up to 2147483647, or 2147483648
    // after a '-', while hex may use all 32 bits, so 0xFFFFFFFF becomes -1.
    bool IntValue(const Token& v, bool negative, std::int32_t& out) {
        const bool hex = v.text.size() > 1 && (v.text[1] == 'x' || v.text[1] == 'X');
        const std::uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
        if (v.integer > limit) {
            Fail("the number " + std::string(negative ? "-" : "") + v.text + " does not fit in an Int");
            return false;
        }
        // The sign is applied in unsigned arithmetic, where wrapping is defined. For -2147483648
        // the bits are 0x80000000, 0 minus that is 0x80000000 again, and the cast gives the lowest
        // Int; negating a signed value would overflow there.
        const std::uint32_t bits = static_cast<std::uint32_t>(v.integer);
        out = static_cast<std::int32_t>(negative ? 0u - bits : bits);
        return true;
    }

    // Reads words up to the first token that is not one. A word from keywords sets its bool, the
    // others are returned as user flags with their places; whether such a flag exists is not
    // checked here. What stops the loop is left to the caller's Doc or EndLine.
    std::vector<UserFlagUse> Flags(const std::vector<std::pair<const char*, bool*>>& keywords) {
        std::vector<UserFlagUse> flags;
        while (Tok().kind == TokenKind::Identifier) {
            bool keyword = false;
            for (const auto& [word, set] : keywords) {
                if (Is(word)) {
                    if (*set) Error(Tok().at, "'" + Tok().text + "' is given twice");
                    *set = true;
                    keyword = true;
                }
            }
            // The keywords are tried before the reserved test, so a keyword is accepted even if it
            // is a reserved word. With an empty keyword list, as for a variable or the script
            // line, a reserved word is a fault.
            if (!keyword) {
                if (Tok().reserved) {
                    Fail("expected a flag or the end of the line, found the reserved word '" + Tok().text + "'");
                    return flags;
                }
                // Compared letter case aside. A repeated flag is reported but still added, so the
                // returned list can hold it twice.
                for (const UserFlagUse& f : flags)
                    if (Lower(f.name) == Lower(Tok().text)) Error(Tok().at, "flag '" + Tok().text + "' is given twice");
                flags.push_back({Tok().text, Tok().at});
            }
            Advance();
        }
        return flags;
    }

    // The doc comment after a declaration line, on the same line or a later one.
    void Doc(std::string& doc, Location& at) {
        // Remembers the line's end, because finding out whether a doc comment follows may cross
        // several blank lines. Without one the position returns here and moves one token on,
        // leaving doc and at untouched.
        std::size_t back = pos_;
        if (!AtLineEnd() && Tok().kind != TokenKind::Doc) {
            Fail("expected the end of the line, found " + Describe(Tok()));
            return;
        }
        SkipLineEnds();
        if (Tok().kind != TokenKind::Doc) {
            // Leave the line ends: the caller's loop skips them.
            pos_ = back;
            if (!AtEnd()) Advance();
            return;
        }
        at = Tok().at;
        doc = Tok().text;
        Advance();
        EndLine("the doc comment");
    }

    void Header(ScriptDecl& script) {
        SkipLineEnds();
        if (!Is("scriptname")) {
            // Notes the fault with Error, not Fail, so that the line is not skipped: the parse
            // goes on with this same token as the first declaration.
            Error(Tok().at, "expected the 'Scriptname' line first, found " + Describe(Tok()));
            // Go on as if it were there, to report the rest.
            script.at = Tok().at;
            return;
        }
        script.at = Tok().at;
        Advance();
        Location at;
        if (!Name(script.name, at, "the script's name")) return;
        if (Is("extends")) {
            Advance();
            if (!Name(script.parent, script.parentAt, "the name of the script it extends")) return;
        }
        // Any word that is not reserved is kept as a flag here; ParseScript, for one, then refuses
        // names other than Hidden and Conditional.
        script.flags = Flags({});
        Doc(script.doc, script.docAt);
    }

    // True at a word that starts a declaration, so that a body missing its
    // end stops there.
    bool AtDeclarationStart() const {
        if (Tok().kind != TokenKind::Identifier) return false;
        const std::string& w = Tok().lower;
        if (w == "function" || w == "event" || w == "state" || w == "endstate" || w == "scriptname" ||
            w == "import" || w == "endproperty")
            return true;
        // Auto alone is not enough, as it may also be a property's flag; it starts a declaration
        // only when State follows.
        if (w == "auto" && PeekTok(1).kind == TokenKind::Identifier && PeekTok(1).lower == "state") return true;
        // Type Function / Type Property / Type[] Function
        std::size_t k = 1;
        // The declaring word stands right after the type, or after the brackets of an array type.
        // In "Int[] Function" the tokens 1 and 2 are '[' and ']', so k is 3 and token 3 is
        // "Function". "Int x" has a plain name there and stays a local variable.
        if (PeekTok(1).kind == TokenKind::Operator && PeekTok(1).text == "[" && PeekTok(2).kind == TokenKind::Operator &&
            PeekTok(2).text == "]")
            k = 3;
        const Token& next = PeekTok(k);
        if (next.kind != TokenKind::Identifier) return false;
        const std::string& n = next.lower;
        return n == "function" || n == "property";
    }

    // Reads one declaration and adds it to its list in script. Each path moves at least one token
    // on, so Parse's loop cannot stand still; on a fault the line is skipped and nothing is added.
    void TopLevel(ScriptDecl& script) {
        // A reference into t_. The list does not change during the parse, so first and word stay
        // valid after Advance moves on.
        const Token& first = Tok();
        if (first.kind == TokenKind::Doc) {
            Fail("a doc comment belongs right after the Scriptname line, a property, a function or an event");
            return;
        }
        if (first.kind != TokenKind::Identifier) {
            Fail("expected a declaration, found " + Describe(first));
            return;
        }
        const std::string& word = first.lower;
        if (word == "import") {
            Advance();
            ImportDecl imp;
            if (!Name(imp.name, imp.at, "the name of the script to import")) return;
            script.imports.push_back(imp);
            EndLine("the imported script's name");
            return;
        }
        if (word == "scriptname") {
            Fail("a second Scriptname line: a file holds one script");
            return;
        }
        if (word == "state" || word == "auto") {
            StateBlock(script);
            return;
        }
        if (word == "function" || word == "event") {
            FunctionDecl f;
            // Without a written type the return type is "None", placed at the Function or Event
            // word, so that the start of the declaration is still known.
            if (FunctionRest(f, TypeName{"None", false, first.at})) script.functions.push_back(std::move(f));
            return;
        }
        if (word == "endfunction" || word == "endevent" || word == "endstate" || word == "endproperty" ||
            word == "endif" || word == "endwhile" || word == "else" || word == "elseif") {
            Fail("'" + first.text + "' without the block it would end");
            return;
        }
        if (word == "none") {
            Fail("expected a declaration, found 'None': a function that returns nothing is written without a type");
            return;
        }
        // The reserved words that can start a declaration were dealt with above, so one that is
        // left belongs to a statement. The base types pass, since a variable, function or property
        // may start with them.
        if (first.reserved && !IsBaseType(first.text)) {
            Fail("expected a declaration, found '" + first.text + "': statements belong in a function body");
            return;
        }
        TypeName type;
        if (!Type(type, "a type")) return;
        if (Is("function")) {
            FunctionDecl f;
            if (FunctionRest(f, type)) script.functions.push_back(std::move(f));
            return;
        }
        if (Is("property")) {
            PropertyDecl p;
            if (PropertyRest(p, type)) {
                // Records how properties and variables are mixed in the source, as true for a
                // property and its index in its own list. It must come before the push_back, while
                // size() is still that index: a property followed by a variable gives (true, 0),
                // (false, 0).
                script.memberOrder.emplace_back(true, script.properties.size());
                script.properties.push_back(std::move(p));
            }
            return;
        }
        VariableDecl v;
        v.type = type;
        if (!Name(v.name, v.at, "a variable's name, 'Function' or 'Property'")) return;
        if (IsOp("=")) {
            Advance();
            if (!ParseLiteral(v.initial, "a literal as the variable's initial value")) return;
            v.hasInitial = true;
        }
        v.flags = Flags({});
        // Tested before EndLine only to give the exact reason; EndLine would refuse the doc
        // comment too, with a general message.
        if (Tok().kind == TokenKind::Doc) {
            Fail("a doc comment cannot follow a variable");
            return;
        }
        EndLine("the variable");
        script.memberOrder.emplace_back(false, script.variables.size());
        script.variables.push_back(std::move(v));
    }

    // Starts at Auto or State and reads up to and including EndState. A state whose end is missing
    // is reported but still added, with the functions found in it.
    void StateBlock(ScriptDecl& script) {
        StateDecl state;
        state.at = Tok().at;
        if (Is("auto")) {
            state.automatic = true;
            Advance();
            if (!Is("state")) {
                Fail("expected 'State' after 'Auto', found " + Describe(Tok()));
                return;
            }
        }
        Advance();
        Location at;
        if (!Name(state.name, at, "the state's name")) return;
        state.at = at;
        EndLine("the state's name");
        for (SkipLineEnds();; SkipLineEnds()) {
            if (AtEnd()) {
                Error(Tok().at, "missing EndState for the State at line " + std::to_string(state.at.line) +
                                    " before the end of the file");
                break;
            }
            if (Is("endstate")) {
                Advance();
                EndLine("EndState");
                break;
            }
            // These words cannot stand inside a state, so its end is taken as missing. The word is
            // not consumed: TopLevel reads it next as a declaration of the script.
            if (Is("state") || Is("auto") || Is("scriptname") || Is("import")) {
                Error(Tok().at, "missing EndState for the State at line " + std::to_string(state.at.line) + ", found '" +
                                    Tok().text + "'");
                break;
            }
            if (Is("function") || Is("event")) {
                FunctionDecl f;
                if (FunctionRest(f, TypeName{"None", false, Tok().at})) state.functions.push_back(std::move(f));
                continue;
            }
            TypeName type;
            if (Tok().kind == TokenKind::Identifier && (!Tok().reserved || IsBaseType(Tok().text))) {
                // The type has to be read to see whether Function follows it. If not, the position
                // goes back, so that the fault names the start of the line and not the word after
                // the type.
                const std::size_t back = pos_;
                if (Type(type, "a return type") && Is("function")) {
                    FunctionDecl f;
                    if (FunctionRest(f, type)) state.functions.push_back(std::move(f));
                    continue;
                }
                pos_ = back;
            }
            Fail("a State holds functions and events only, found " + Describe(Tok()));
        }
        script.states.push_back(std::move(state));
    }

    // After the return type: the Function or Event word, name, parameters,
    // flags, doc comment and body.
    bool FunctionRest(FunctionDecl& f, const TypeName& returnType) {
        // The caller has read the type, or made up "None", and stands at the Function or Event
        // word. False means the line with the name and parameters is faulty and f must be dropped;
        // a missing end is reported but still gives true.
        f.start = returnType.at;
        f.event = Is("event");
        const std::string endWord = f.event ? "endevent" : "endfunction";
        const std::string endName = f.event ? "EndEvent" : "EndFunction";
        Advance();
        f.returnType = returnType;
        if (!Name(f.name, f.at, f.event ? "the event's name" : "the function's name")) return false;
        if (!IsOp("(")) {
            Fail("expected '(' after the name, found " + Describe(Tok()));
            return false;
        }
        Advance();
        if (!IsOp(")")) {
            // Each turn reads one parameter, so a ',' must be followed by another: in "(Int a,)"
            // Type meets the ')' and reports it.
            for (;;) {
                Param p;
                if (!Type(p.type, "a parameter type")) return false;
                if (!Name(p.name, p.at, "the parameter's name")) return false;
                if (IsOp("=")) {
                    Advance();
                    if (!ParseLiteral(p.defaultValue, "a literal as the default value")) return false;
                    p.hasDefault = true;
                }
                f.params.push_back(std::move(p));
                if (IsOp(")")) break;
                if (!IsOp(",")) {
                    Fail("expected ',' or ')' after a parameter, found " + Describe(Tok()));
                    return false;
                }
                Advance();
            }
        }
        Advance();
        f.flags = Flags({{"global", &f.global}, {"native", &f.native}});
        Doc(f.doc, f.docAt);
        // A native function has no body and no end word, so the next line already belongs to the
        // caller.
        if (f.native) return true;
        // A script that is only referred to needs its signatures, not its statements. body stays
        // empty then, which does not make the function native: f.native tells the two apart.
        if (declarationsOnly_) {
            SkipBody(endWord);
            return true;
        }
        // ParseBlock stops at any word that ends a block, not just this function's own, so the
        // word it stopped at is checked here. A stray EndIf, for example, ends the body and is
        // reported as found in place of EndFunction.
        f.body = ParseBlock();
        if (Is(endWord.c_str())) {
            Advance();
            EndLine(endName);
        } else if (AtEnd()) {
            Error(Tok().at, "missing " + endName + " for the " + (f.event ? "Event" : "Function") + " at line " +
                                std::to_string(f.at.line) + " before the end of the file");
        } else {
            Error(Tok().at, "missing " + endName + " for '" + f.name + "' at line " + std::to_string(f.at.line) +
                                ", found " + Describe(Tok()));
            // An end of another kind of block is consumed here; a
            // declaration is left for the caller.
            if (!AtDeclarationStart()) SkipLine();
        }
        return true;
    }

    // Goes line by line and looks only at the first token of each, so faults inside the body are
    // not noticed. It returns after the line with the end word. At a declaration or the end of the
    // file it stops before it, without noting that the end is missing.
    void SkipBody(const std::string& endWord) {
        for (;;) {
            SkipLineEnds();
            if (AtEnd() || AtDeclarationStart()) return;
            const bool end = Is(endWord.c_str());
            SkipLine();
            if (end) return;
        }
    }

    bool PropertyRest(PropertyDecl& p, const TypeName& type) {
        Advance();
        p.type = type;
        if (!Name(p.name, p.at, "the property's name")) return false;
        if (IsOp("=")) {
            Advance();
            if (!ParseLiteral(p.initial, "a literal as the property's initial value")) return false;
            p.hasInitial = true;
        }
        // Flags sets these two when it meets the words, and the kind follows from them. If both
        // are given the fault is noted and the parse goes on as AutoReadOnly, because readOnly is
        // tested first below. With neither, the property is a full one and its functions follow.
        bool automatic = false, readOnly = false;
        p.flags = Flags({{"auto", &automatic}, {"autoreadonly", &readOnly}});
        if (automatic && readOnly) {
            Error(p.at, "a property is Auto or AutoReadOnly, not both");
        }
        p.kind = readOnly ? PropertyDecl::Kind::AutoReadOnly
                 : automatic ? PropertyDecl::Kind::Auto : PropertyDecl::Kind::Full;
        Doc(p.doc, p.docAt);
        if (p.kind != PropertyDecl::Kind::Full) return true;
        // Only a note: the functions that follow are read all the same, so that their faults are
        // reported in the same run.
        if (p.hasInitial) Error(p.initial.at, "only an Auto or AutoReadOnly property takes an initial value");
        for (SkipLineEnds();; SkipLineEnds()) {
            if (Is("endproperty")) {
                Advance();
                EndLine("EndProperty");
                break;
            }
            // None of these can stand in a property, so its end is taken as missing and the word
            // is left for the caller. An Auto counts only before State, as in AtDeclarationStart.
            if (AtEnd() || Is("state") || Is("event") || Is("endstate") || Is("scriptname") || Is("import") ||
                (Is("auto") && PeekTok(1).lower == "state")) {
                Error(Tok().at, "missing EndProperty for the property '" + p.name + "' at line " +
                                    std::to_string(p.at.line) + (AtEnd() ? " before the end of the file" : ""));
                break;
            }
            TypeName ret{"None", false, Tok().at};
            if (!Is("function")) {
                const std::size_t back = pos_;
                if (!(Tok().kind == TokenKind::Identifier && Type(ret, "a type") && Is("function"))) {
                    if (pos_ == back) Fail("a full property holds its Get and Set functions only, found " + Describe(Tok()));
                    else {
                        pos_ = back;
                        // A type followed by Property starts the next property of the script. The
                        // position is back at the type, where TopLevel has to start reading it.
                        if (PeekTok(1).lower == "property") {
                            Error(Tok().at, "missing EndProperty for the property '" + p.name + "' at line " +
                                                std::to_string(p.at.line));
                            break;
                        }
                        Fail("a full property holds its Get and Set functions only, found " + Describe(Tok()));
                    }
                    continue;
                }
            }
            auto f = std::make_unique<FunctionDecl>();
            if (!FunctionRest(*f, ret)) continue;
            const std::string name = Lower(f->name);
            // For a name other than get this refers to the setter, even if the name is wrong. The
            // test that follows must therefore come before slot is used.
            auto& slot = name == "get" ? p.getter : p.setter;
            if (name != "get" && name != "set") {
                Error(f->at, "a property's functions are named Get and Set, not '" + f->name + "'");
            } else if (slot) {
                // The first Get or Set is kept and the second is dropped after its fault is noted.
                Error(f->at, "the property '" + p.name + "' already has a " + f->name + " function");
            } else {
                slot = std::move(f);
            }
        }
        return true;
    }

    // Statements up to a word that ends or continues the enclosing block,
    // a declaration, or the end of the file.
    Block ParseBlock() {
        // Does not consume the word it stops at; If, the While branch and FunctionRest decide
        // whether it is the one they need. A nested block works the same way, so an EndFunction
        // inside an open If ends each block in turn, and each one reports its missing end.
        Block block;
        for (SkipLineEnds(); !AtEnd(); SkipLineEnds()) {
            if (Tok().kind == TokenKind::Identifier) {
                const std::string& w = Tok().lower;
                if (w == "endfunction" || w == "endevent" || w == "endif" || w == "elseif" || w == "else" ||
                    w == "endwhile" || AtDeclarationStart())
                    break;
            }
            // A null statement had a fault that is already noted, with its line skipped, so the
            // block just goes on with the next line.
            if (auto s = Statement()) block.push_back(std::move(s));
        }
        return block;
    }

    // Reads one statement, with its blocks if it is an If or a While, or returns null after a
    // fault. As blocks come back here through ParseBlock, the Nesting held below counts how deep
    // they are.
    std::unique_ptr<Stmt> Statement() {
        Nesting nest(*this);
        operators_ = 0;
        auto s = std::make_unique<Stmt>();
        s->at = Tok().at;
        if (Tok().kind == TokenKind::Doc) {
            Fail("a doc comment belongs right after the Scriptname line, a property, a function or an event");
            return nullptr;
        }
        if (Is("if")) return If(std::move(s));
        if (Is("while")) {
            s->kind = StmtKind::While;
            Advance();
            s->value = Expression();
            if (!s->value) return nullptr;
            EndLine("the While condition");
            s->body = ParseBlock();
            if (!Is("endwhile")) {
                // The word that stands there is not consumed, as it may be the end of an enclosing
                // block, which looks for it next. The loop is returned with the body read so far.
                MissingEnd("EndWhile", "While", s->at);
                return s;
            }
            s->endLine = Tok().at.line;
            Advance();
            EndLine("EndWhile");
            return s;
        }
        if (Is("return")) {
            s->kind = StmtKind::Return;
            Advance();
            if (!AtLineEnd()) {
                s->value = Expression();
                if (!s->value) return nullptr;
            }
            EndLine("the returned value");
            return s;
        }
        // Has to be asked before an expression is tried, because "Actor a" and "a = 1" both start
        // with a name; the lookahead moves nothing.
        if (AtLocalDeclaration()) {
            s->kind = StmtKind::Local;
            // The result can be ignored: AtLocalDeclaration has already seen a type word followed
            // by a name or by "[]" and a name, so Type cannot fail here.
            Type(s->type, "a type");
            Location at;
            if (!Name(s->name, at, "the variable's name")) return nullptr;
            // The place moves from the type to the variable's name, so later messages about the
            // variable point at its name.
            s->at = at;
            if (IsOp("=")) {
                Advance();
                s->value = Expression();
                if (!s->value) return nullptr;
            }
            EndLine("the variable");
            return s;
        }
        ExprPtr e = Expression();
        if (!e) return nullptr;
        static const char* const kAssign[] = {"=", "+=", "-=", "*=", "/=", "%="};
        // No level of an expression takes these operators, so the expression just read ends in
        // front of one. IsOp compares the whole token, so "=" does not match a "==".
        for (const char* op : kAssign) {
            if (IsOp(op)) {
                // Judged by the kind of the finished tree: "a + b = c" is a Binary on the left and
                // is refused, and so is a call.
                if (e->kind != ExprKind::Name && e->kind != ExprKind::Member && e->kind != ExprKind::Index) {
                    Fail("the left of '" + std::string(op) + "' must be a variable, a property or an array element");
                    return nullptr;
                }
                s->kind = StmtKind::Assign;
                s->op = op;
                Advance();
                s->target = std::move(e);
                s->value = Expression();
                if (!s->value) return nullptr;
                EndLine("the assigned value");
                return s;
            }
        }
        s->kind = StmtKind::Expression;
        s->value = std::move(e);
        EndLine("the expression");
        return s;
    }

    void MissingEnd(const std::string& end, const std::string& block, Location start) {
        Error(Tok().at, "missing " + end + " for the " + block + " at line " + std::to_string(start.line) +
                            (AtEnd() ? " before the end of the file" : ", found " + Describe(Tok())));
    }

    // Looks ahead without moving. "Int[] a" has its name at token 3, after the brackets. "a[0] =
    // 1" has a number at token 2, so token 1, the '[', is taken for the name and the answer is
    // false.
    bool AtLocalDeclaration() const {
        if (Tok().kind != TokenKind::Identifier) return false;
        if (Tok().reserved && !IsBaseType(Tok().text)) return false;
        std::size_t k = 1;
        if (PeekTok(1).kind == TokenKind::Operator && PeekTok(1).text == "[" && PeekTok(2).kind == TokenKind::Operator &&
            PeekTok(2).text == "]")
            k = 3;
        const Token& name = PeekTok(k);
        // "x as Int" also is a word followed by a word; without this test the cast would be read
        // as a variable named as, of type x.
        return name.kind == TokenKind::Identifier && Lower(name.text) != "as";
    }

    // Takes the statement that Statement began, with the position on the If word, and adds one
    // branch per condition in source order. The loop ends at EndIf or at a word that is no part of
    // an If.
    std::unique_ptr<Stmt> If(std::unique_ptr<Stmt> s) {
        s->kind = StmtKind::If;
        Advance();
        Branch first;
        first.at = s->at;
        first.condition = Expression();
        if (!first.condition) return nullptr;
        EndLine("the If condition");
        first.body = ParseBlock();
        s->branches.push_back(std::move(first));
        for (;;) {
            if (Is("elseif")) {
                Branch b;
                b.at = Tok().at;
                Advance();
                b.condition = Expression();
                if (!b.condition) {
                    Advance();
                    continue;
                }
                EndLine("the ElseIf condition");
                b.body = ParseBlock();
                s->branches.push_back(std::move(b));
            } else if (Is("else")) {
                // condition stays null here, which marks this branch as the Else.
                Branch b;
                b.at = Tok().at;
                Advance();
                EndLine("Else");
                b.body = ParseBlock();
                // Noted before the branch is moved away; b is not to be used after the push_back.
                const bool afterElse = Is("elseif") || Is("else");
                s->branches.push_back(std::move(b));
                if (afterElse) {
                    Fail("'" + Tok().text + "' after Else: Else is the last branch of an If");
                    SkipLineEnds();
                    // The block after the misplaced word is read only for its faults and its
                    // statements are dropped. This also brings the position to the word that
                    // follows it, so the EndIf is still found.
                    ParseBlock();
                }
            } else if (Is("endif")) {
                Advance();
                EndLine("EndIf");
                return s;
            } else {
                MissingEnd("EndIf", "If", s->at);
                return s;
            }
        }
    }

    // Expressions. Each returns null after noting its fault and skipping the line.
    ExprPtr Expression() {
        // Holds one level of nesting for the whole expression. Arguments and the parenthesis in
        // Primary call Or directly, as they hold a Nesting of their own and would otherwise count
        // twice.
        Nesting nest(*this);
        return Or();
    }

    // at is the place of the operator, not of the left operand, so a message about the operation
    // points at the sign.
    ExprPtr MakeBinary(const std::string& op, ExprPtr left, ExprPtr right, Location at) {
        Operator();
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->op = op;
        e->at = at;
        e->left = std::move(left);
        e->right = std::move(right);
        return e;
    }

    // Reads one level of precedence: operands come from next, the level that binds tighter, and
    // the loop joins them from the left. For 10 - 4 - 3 left is first 10, then (10 - 4), then ((10
    // - 4) - 3), which is 3; recursion on the right would give 9.
    template <typename Next>
    ExprPtr Level(std::initializer_list<const char*> ops, Next next) {
        ExprPtr left = (this->*next)();
        while (left) {
            const char* found = nullptr;
            for (const char* op : ops)
                if (IsOp(op)) found = op;
            if (!found) break;
            const Location at = Tok().at;
            Advance();
            ExprPtr right = (this->*next)();
            if (!right) return nullptr;
            left = MakeBinary(found, std::move(left), std::move(right), at);
        }
        return left;
    }

    // Each level hands its operands to the next one, so a + b * c has b * c ready as the right
    // operand before the '+' is built. A new operator goes into the list of its level; the order
    // of this chain is the precedence.
    ExprPtr Or() { return Level({"||"}, &Parser::And); }
    ExprPtr And() { return Level({"&&"}, &Parser::Compare); }
    ExprPtr Compare() { return Level({"==", "!=", "<", "<=", ">", ">="}, &Parser::Add); }
    ExprPtr Add() { return Level({"+", "-"}, &Parser::Mul); }
    ExprPtr Mul() { return Level({"*", "/", "%"}, &Parser::Unary); }

    ExprPtr Unary() {
        // Folds the sign into the number, which is needed for -2147483648: without its sign the
        // number is too large for IntValue. In "a -5" the '-' has already been taken by Add as a
        // subtraction, so the folding applies only where an operand is expected.
        if (IsOp("-") && (PeekTok(1).kind == TokenKind::Integer || PeekTok(1).kind == TokenKind::Float)) {
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Literal;
            e->at = Tok().at;
            if (!ParseLiteral(e->literal, "a number")) return nullptr;
            return CastRest(std::move(e));
        }
        if (IsOp("-") || IsOp("!")) {
            Nesting nest(*this);
            Operator();
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->op = Tok().text;
            e->at = Tok().at;
            Advance();
            // The operand is read with its cast, so "-x as Float" is -(x as Float), while the
            // folded literal above gives (-5) as Float. The recursion allows chains such as "!!a",
            // each counted by the Nesting.
            e->left = Unary();
            if (!e->left) return nullptr;
            return e;
        }
        return CastRest(Postfix());
    }

    // Passes a null through, so callers need not test what Postfix gave. It takes one cast: in "x
    // as A as B" the second as is left over and reported by whoever comes next, while "(x as A) as
    // B" works.
    ExprPtr CastRest(ExprPtr e) {
        if (!e || !Is("as")) return e;
        Operator();
        auto cast = std::make_unique<Expr>();
        cast->kind = ExprKind::Cast;
        cast->at = Tok().at;
        Advance();
        if (!Type(cast->type, "the type to cast to")) return nullptr;
        cast->left = std::move(e);
        return cast;
    }

    // Called with the position on the '(' and returns true just after the ')'. An empty list is
    // handled first, because the loop demands a value after the '(' and after each ','.
    bool Arguments(std::vector<Argument>& args) {
        Nesting nest(*this);
        Advance();  // (
        if (IsOp(")")) {
            Advance();
            return true;
        }
        for (;;) {
            Argument a;
            a.at = Tok().at;
            // A name directly followed by "=" names the parameter. In "f(a == b)" the second token
            // is "==", so the argument is an ordinary value. Whether such a parameter exists is
            // not checked here.
            if (Tok().kind == TokenKind::Identifier && PeekTok(1).kind == TokenKind::Operator && PeekTok(1).text == "=" &&
                !Tok().reserved) {
                a.name = Tok().text;
                Advance();
                Advance();
            }
            a.value = Or();
            if (!a.value) return false;
            args.push_back(std::move(a));
            if (IsOp(")")) break;
            if (!IsOp(",")) {
                Fail("expected ',' or ')' in the arguments, found " + Describe(Tok()));
                return false;
            }
            Advance();
        }
        Advance();
        return true;
    }

    // Builds a chain from the left: in a.b[0].c() the member b of a becomes the left of the index,
    // and that the left of the call. Each step moves the tree built so far into the new node.
    ExprPtr Postfix() {
        ExprPtr e = Primary();
        while (e) {
            if (IsOp(".") || IsOp("[")) Operator();
            if (IsOp(".")) {
                if (e->kind == ExprKind::Literal) {
                    Fail("a literal has no members");
                    return nullptr;
                }
                Advance();
                auto m = std::make_unique<Expr>();
                m->at = Tok().at;
                // length is let through here although it is a reserved word, since it can be read
                // as a member.
                if (Tok().kind != TokenKind::Identifier || (Tok().reserved && !Is("length"))) {
                    Fail("expected a name after '.', found " + Describe(Tok()));
                    return nullptr;
                }
                m->name = Tok().text;
                Advance();
                m->left = std::move(e);
                // The object before the '.' is in left for both kinds. A call without an object,
                // built in Primary, leaves left null, which is how the two calls differ.
                if (IsOp("(")) {
                    m->kind = ExprKind::Call;
                    if (!Arguments(m->arguments)) return nullptr;
                } else {
                    m->kind = ExprKind::Member;
                }
                e = std::move(m);
            } else if (IsOp("[")) {
                auto ix = std::make_unique<Expr>();
                ix->kind = ExprKind::Index;
                ix->at = Tok().at;
                Advance();
                ix->left = std::move(e);
                ix->right = Expression();
                if (!ix->right) return nullptr;
                if (!IsOp("]")) {
                    Fail("expected ']' after the index, found " + Describe(Tok()));
                    return nullptr;
                }
                Advance();
                e = std::move(ix);
            } else {
                break;
            }
        }
        return e;
    }

    // Reads the smallest unit, without a sign, member, index or cast; Postfix, CastRest and Unary
    // add those around it.
    ExprPtr Primary() {
        auto e = std::make_unique<Expr>();
        e->at = Tok().at;
        const Token& t = Tok();
        if (IsOp("(")) {
            Nesting nest(*this);
            Advance();
            ExprPtr inner = Or();
            if (!inner) return nullptr;
            if (!IsOp(")")) {
                Fail("expected ')', found " + Describe(Tok()));
                return nullptr;
            }
            Advance();
            // A parenthesis leaves no node of its own: the inner tree is returned as it is, and
            // its shape already keeps the grouping. The node made at the top is dropped.
            return inner;
        }
        if (t.kind == TokenKind::Integer || t.kind == TokenKind::Float || t.kind == TokenKind::String || Is("true") ||
            Is("false") || Is("none")) {
            e->kind = ExprKind::Literal;
            if (!ParseLiteral(e->literal, "a value")) return nullptr;
            return e;
        }
        if (Is("new")) {
            e->kind = ExprKind::NewArray;
            Advance();
            if (Tok().kind != TokenKind::Identifier || (Tok().reserved && !IsBaseType(Tok().text))) {
                Fail("expected the element type after 'new', found " + Describe(Tok()));
                return nullptr;
            }
            e->type.name = Tok().text;
            e->type.at = Tok().at;
            e->type.array = true;
            Advance();
            if (!IsOp("[")) {
                Fail("expected '[' after the element type, found " + Describe(Tok()));
                return nullptr;
            }
            Advance();
            // The size must be a literal token: a variable is refused, and so is a negative
            // number, as its '-' is a token of its own.
            if (Tok().kind != TokenKind::Integer) {
                Fail("the size of a new array is an Int literal from 1 to 128, found " + Describe(Tok()));
                return nullptr;
            }
            // Checked on the value as the lexer read it, before the cast to 32 bits below, which
            // could turn a huge number into a small one.
            if (Tok().integer < 1 || Tok().integer > 128) {
                Fail("the size of a new array is an Int literal from 1 to 128, found " + Tok().text);
                return nullptr;
            }
            e->size = static_cast<std::int32_t>(Tok().integer);
            Advance();
            if (!IsOp("]")) {
                Fail("expected ']' after the size, found " + Describe(Tok()));
                return nullptr;
            }
            Advance();
            return e;
        }
        if (Is("self")) {
            e->kind = ExprKind::Self;
            Advance();
            return e;
        }
        if (Is("parent")) {
            e->kind = ExprKind::Parent;
            Advance();
            return e;
        }
        if (t.kind == TokenKind::Identifier && !t.reserved) {
            // The text is copied before Advance. Whether the name is a variable, a property or a
            // script is not decided here; only a '(' after it makes it a call.
            e->name = t.text;
            Advance();
            if (IsOp("(")) {
                Operator();
                e->kind = ExprKind::Call;
                if (!Arguments(e->arguments)) return nullptr;
            } else {
                e->kind = ExprKind::Name;
            }
            return e;
        }
        Fail("expected a value, found " + Describe(t));
        return nullptr;
    }

    std::vector<Token> t_;
    std::size_t pos_ = 0;
    // The caller's list, to which faults are added in the order they are met. The caller must keep
    // it alive while the Parser runs.
    Diagnostics& diagnostics_;
    bool declarationsOnly_;
    int depth_ = 0;
    int operators_ = 0;
};

}  // namespace

// The lexer and the parser add to the same list, the lexer first, so the faults need not be in
// line order. A ScriptDecl comes back even for a faulty source; the caller has to look at
// diagnostics before relying on it.
ScriptDecl ParseSource(const std::string& source, Diagnostics& diagnostics, bool declarationsOnly) {
    std::vector<Token> tokens = Tokenize(source, diagnostics);
    return Parser(std::move(tokens), diagnostics, declarationsOnly).Parse();
}

// Unlike ParseSource this throws on the first fault in the list and returns only a script that has
// none. Bodies are skipped, as a function that would have one is refused further down anyway.
Script ParseScript(const std::string& source) {
    Diagnostics diagnostics;
    const ScriptDecl decl = ParseSource(source, diagnostics, true);
    if (!diagnostics.empty()) throw CompileError(diagnostics.front().at, diagnostics.front().message);
    auto refuse = [](Location at, const std::string& what) {
        throw CompileError(at, what + ": a script of native declarations holds native functions only");
    };
    if (!decl.imports.empty()) refuse(decl.imports.front().at, "an Import");
    if (!decl.variables.empty()) refuse(decl.variables.front().at, "a variable");
    if (!decl.properties.empty()) refuse(decl.properties.front().at, "a Property");
    if (!decl.states.empty()) refuse(decl.states.front().at, "a State");
    Script script;
    script.name = decl.name;
    script.parent = decl.parent;
    script.doc = decl.doc;
    script.docAt = decl.docAt;
    script.at = decl.at;
    for (const UserFlagUse& flag : decl.flags) {
        const std::string f = Lower(flag.name);
        if (f == "hidden") script.hidden = true;
        else if (f == "conditional") script.conditional = true;
        else throw CompileError(flag.at, "unknown script flag '" + flag.name + "': expected Hidden or Conditional");
    }
    for (const FunctionDecl& fd : decl.functions) {
        // Tested before Native, because an event marked Native would pass the next test.
        if (fd.event) refuse(fd.start, "an Event");
        if (!fd.native) refuse(fd.at, "function '" + fd.name + "' is not Native");
        if (!fd.flags.empty()) throw CompileError(fd.flags.front().at, "unknown function flag '" + fd.flags.front().name + "'");
        Function f;
        f.name = fd.name;
        f.returnType = fd.returnType.Text();
        f.doc = fd.doc;
        f.docAt = fd.docAt;
        f.global = fd.global;
        f.native = fd.native;
        f.at = fd.at;
        // Takes over the name, type and place only; a default value in the source is accepted but
        // not carried into the Script.
        for (const Param& p : fd.params) f.params.push_back({p.name, p.type.Text(), p.at});
        script.functions.push_back(std::move(f));
    }
    return script;
}

}  // namespace pex

// The tree of a whole script as the parser reads it: declarations, function
// bodies, statements and expressions, each with the place it was written.
// Names are kept as written; the language compares them ignoring case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script.h"

namespace pex {

// One message about a source: where, and what is wrong there.
struct Diagnostic {
    Location at;
    std::string message;
};
using Diagnostics = std::vector<Diagnostic>;

struct TypeName {
    std::string name;  // as written, without "[]"; "None" for a function that returns nothing
    bool array = false;
    Location at;
    std::string Text() const { return array ? name + "[]" : name; }
};

// A literal: an initial value, a default value, or an operand.
struct Literal {
    enum class Kind { None, Int, Float, String, Bool } kind = Kind::None;
    std::int32_t integer = 0;
    float real = 0;
    bool boolean = false;
    std::string text;
    Location at;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Argument {
    std::string name;  // empty for a positional argument
    ExprPtr value;
    Location at;
};

enum class ExprKind {
    Literal,     // literal
    Name,        // name: a variable, property, or (before '.') a script
    Self,
    Parent,
    Binary,      // op, left, right
    Unary,       // op ("-" or "!"), left
    Cast,        // left as type
    NewArray,    // new type[size]
    Index,       // left[right]
    Member,      // left.name (a property, or Length)
    Call,        // [left.]name(arguments); left null when unqualified
};

struct Expr {
    ExprKind kind = ExprKind::Literal;
    Location at;
    Literal literal;
    std::string name;
    std::string op;
    ExprPtr left;
    ExprPtr right;
    TypeName type;
    std::int32_t size = 0;
    std::vector<Argument> arguments;
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

enum class StmtKind { Local, Assign, Return, If, While, Expression };

struct Branch {
    ExprPtr condition;  // null for Else
    Block body;
    Location at;
};

struct Stmt {
    StmtKind kind = StmtKind::Expression;
    Location at;
    TypeName type;          // Local
    std::string name;       // Local
    ExprPtr target;         // Assign
    std::string op;         // Assign: "=", "+=", ...
    ExprPtr value;          // Local initializer, Assign value, Return value, Expression, While condition
    std::vector<Branch> branches;  // If
    Block body;             // While
    int endLine = 0;        // While: the EndWhile line
};

struct UserFlagUse {
    std::string name;
    Location at;
};

struct Param {
    TypeName type;
    std::string name;
    bool hasDefault = false;
    Literal defaultValue;
    Location at;
};

struct FunctionDecl {
    std::string name;
    TypeName returnType;  // name "None" when it returns nothing
    bool event = false;
    bool global = false;
    bool native = false;
    std::vector<UserFlagUse> flags;
    std::vector<Param> params;
    std::string doc;
    Location docAt;
    Block body;
    Location at;  // of the name
    Location start;  // of the declaration's first word
};

struct VariableDecl {
    TypeName type;
    std::string name;
    bool hasInitial = false;
    Literal initial;
    std::vector<UserFlagUse> flags;
    Location at;
};

struct PropertyDecl {
    enum class Kind { Auto, AutoReadOnly, Full } kind = Kind::Full;
    TypeName type;
    std::string name;
    bool hasInitial = false;
    Literal initial;
    std::vector<UserFlagUse> flags;
    std::string doc;
    Location docAt;
    std::unique_ptr<FunctionDecl> getter;
    std::unique_ptr<FunctionDecl> setter;
    Location at;
};

struct StateDecl {
    std::string name;
    bool automatic = false;
    std::vector<FunctionDecl> functions;
    Location at;
};

struct ImportDecl {
    std::string name;
    Location at;
};

struct ScriptDecl {
    std::string name;
    std::string parent;
    Location parentAt;
    std::vector<UserFlagUse> flags;
    std::string doc;
    Location docAt;
    std::vector<ImportDecl> imports;
    std::vector<VariableDecl> variables;
    std::vector<PropertyDecl> properties;
    std::vector<FunctionDecl> functions;  // the empty state's, in source order
    std::vector<StateDecl> states;
    // The order variables and properties were written, for the variable
    // table: true for a property (index into properties), false for a variable.
    std::vector<std::pair<bool, std::size_t>> memberOrder;
    Location at;
};

}  // namespace pex

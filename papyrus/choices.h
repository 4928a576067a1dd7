// Where the editor's compiler's output or rules are not known, the choice
// velko-pex makes; and where its output is known to differ. One table, so
// that the README and `velko-pex --choices` list the same thing.
#pragma once

namespace pex {

// The discard variable of calls to functions that return nothing, declared
// in the locals of each function that uses it, with type None.
constexpr const char* kNoneVar = "::NoneVar";

// These four texts describe the functions and events that the GetState/GotoState row of kChoices
// says are added to a script with code that extends nothing. As constexpr pointers at namespace
// scope they have internal linkage, so each source file that includes this header has its own
// copy: compare them by content, not by address.
constexpr const char* kGetStateDoc = "Function that returns the current state";
constexpr const char* kGotoStateDoc = "Function that switches this object to the specified state";
// By the same row, the two state events are added empty and only where the script does not define
// them itself, whereas a script that defines GetState or GotoState is refused.
constexpr const char* kOnBeginStateDoc = "Event received when this state is switched to";
constexpr const char* kOnEndStateDoc = "Event received when this state is switched away from";

// A plain aggregate of two pointers that owns nothing, so whatever it points at must outlive it;
// the string literals used below last for the whole run. Rows are filled by position and both
// fields have the same type, so a row with its texts swapped would still compile.
struct Choice {
    const char* topic;
    // Long texts are written as adjacent literals, which the compiler joins with nothing between
    // them. Each piece must therefore carry its own space at the seam: "is written " followed by
    // "exactly as before" reads correctly, but without that trailing space it would give
    // "writtenexactly".
    const char* choice;
};

// The array takes its length from its rows and has no end marker, so walk it with a range-for or
// std::size; a new row then needs no count changed. The rows are prose only: editing one alters no
// rule, and figures such as the 128 levels and 512 operators, or the spelling held in kNoneVar,
// are repeated here by hand and must be kept in step.
constexpr Choice kChoices[] = {
    {"native-only scripts",
     "A script of native functions only (no variables, properties, states, events, imports or code) is written "
     "exactly as before: one state, no GetState/GotoState, no debug records; the scripts it names as types or "
     "extends need not be found in the import folders."},
    {"faults after a syntax fault", "A file with a syntax fault is not type checked: its syntax faults are all reported."},
    {"GetState/GotoState",
     "Added, with empty onBeginState/onEndState events (unless the script defines them), to scripts with code that "
     "extend nothing; a script that extends another inherits them. Defining GetState or GotoState is refused."},
    {"::NoneVar", "Spelled ::NoneVar and declared in the function's locals with type None when a call uses it."},
    {"temporaries",
     "::tempN, numbered across the whole file, one per type and reused once the value is consumed; each is a local "
     "of its function."},
    {"If without Else", "The last branch of an If without Else ends without a jmp."},
    {"Return in a None function", "A bare Return writes `return none`; falling off the end writes nothing."},
    {"debug records",
     "One record per function with a body and per property accessor (a line per instruction, the source line of "
     "the statement or branch that produced it, the While line for the jump back); none for native functions or "
     "GetState/GotoState; records in state order, then property accessors."},
    {"order of tables",
     "Variables and auto-property variables in source order; states: the empty state first, then in source order; "
     "compiler-added functions after the script's own; texts numbered in the order the writer first uses them."},
    {"conditions", "If/While conditions are tested as they are (no cast to Bool first); && and || cast to Bool."},
    {"arithmetic on Bool", "Refused (cast to Int or Float first); the editor accepts it through Bool coercion."},
    {"ordering comparisons", "< <= > >= take Int and Float only."},
    {"None to Int or Float", "Refused; None converts to Bool, String, objects and arrays."},
    {"Parent as a value", "Refused: Parent only calls functions (callparent)."},
    {"locals of one name",
     "A local declared again in another block of the function shares one entry of the locals table and must have "
     "the same type; redeclaring one in an enclosing scope or a parameter is refused."},
    {"8-bit text",
     "Strings and doc comments are read as UTF-8 and stored as Windows-1252; a character it cannot hold is "
     "refused."},
    {"import cycles",
     "Imports are not followed further: A importing B and B importing A compiles; an extends cycle is refused."},
    {"states of a parent",
     "A function in a State must exist in the empty state of the script or a parent, with the same signature."},
    {"one name, two kinds", "A function named as a variable or property of the script is refused."},
    {"call argument order", "Arguments are evaluated in the order written, named ones included."},
    {"nesting", "Blocks and parentheses nest at most 128 deep, and a statement holds at most 512 operators, member "
                "accesses and calls; larger source is refused with a message."},
    {"UTF-16 sources", "Read when they start with a byte order mark (FF FE or FE FF); other sources are UTF-8."},
    {"Self and Parent as names",
     "Reserved: refused as the name of a variable, parameter or function (the editor's compiler takes them as "
     "ordinary names there)."},
    {"names in instructions",
     "A variable, function, property or script is written as its declaration spells it, whatever letter case the "
     "use writes."},
};

}  // namespace pex

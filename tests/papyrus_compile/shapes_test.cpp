// One row per statement and expression form: its instructions, as the
// editor's compiler writes that form where its output is known (implicit
// conversions as casts into temporaries, temporaries reused once consumed,
// ::NoneVar for calls that return nothing, a copy before a property or
// element store, auto properties by their variable), read back with the
// tests' own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled.h"

namespace {

using namespace papyrus_compile;

// The body goes into Shapes.F, the file's first function with code, so its
// temporaries are numbered from ::temp0.
std::string Script(const std::string& body) {
    // Each body must end with a line break, because EndFunction follows it directly. The
    // parameters and the script's own members supply the names the rows use: Full for a property
    // with accessors, TakesForm for an omitted argument, G for a Global call. ParentAutoProp and
    // Go are declared nowhere here and have to come from ShapesBase. Full's getter returns a
    // literal, so it needs no temporary.
    return "Scriptname Shapes extends ShapesBase\n"
           "Import Utility\n"
           "Int Property myAutoProp Auto\n"
           "Int Property Full\n"
           "  Int Function Get()\n"
           "    Return 1\n"
           "  EndFunction\n"
           "  Function Set(Int value)\n"
           "  EndFunction\n"
           "EndProperty\n"
           "Int n1\n"
           "Int n2\n"
           "Function F(Shapes obj, Shapes[] objs, Int[] ints, Quest child, Form form)\n" +
           body +
           "EndFunction\n"
           "Function TakesForm(Form f = None)\n"
           "EndFunction\n"
           "Function G() Global\n"
           "EndFunction\n"
           "Event OnInit()\n"
           "EndEvent\n";
}

// One row is one complete compile of the script around its body, so rows do not affect each other
// and can be added or reordered freely.
struct Shape {
    const char* name;
    // One or more statements, placed inside F. A local declared here must not reuse the name of
    // one of F's parameters, such as obj, ints or form.
    std::string body;
    // The full listing in the format of Lines(), so an extra instruction fails the row as well as
    // a wrong one. Literals show their type: the Float 2.0 prints as 2f, the Int 2 as 2, and a
    // String keeps its quotes.
    std::vector<std::string> code;
};

// Jump operands count from the jump itself. In the If row, counted from 0, jmpf at 1 with 3 goes
// to 4, the ElseIf test; jmp at 3 with 5 and jmp at 6 with 2 both reach 8, just past the end. In
// the While row, jmp at 4 with -4 returns to the comparison at 0. For && and ||, the left value is
// copied into a second temporary, and the jump of 3 skips the right operand and its copy, landing
// on the final assignment.
const std::vector<Shape> kShapes = {
    // Conversions: every implicit one a cast into a temporary of the target type.
    {"String to Bool", "Bool b = \"foo\"\n", {"cast ::temp0 \"foo\"", "assign b ::temp0"}},
    {"Int to Float, not folded", "Float f = 117\n", {"cast ::temp0 117", "assign f ::temp0"}},
    {"None to Bool", "Bool b = None\n", {"cast ::temp0 none", "assign b ::temp0"}},
    {"None to an object", "Form o = None\n", {"cast ::temp0 none", "assign o ::temp0"}},
    {"None to an array", "Int[] a = None\n", {"cast ::temp0 none", "assign a ::temp0"}},
    {"child to parent", "Form p = child\n", {"cast ::temp0 child", "assign p ::temp0"}},
    {"same type", "Quest o = child\n", {"assign o child"}},
    {"Int to String", "String s = n1\n", {"cast ::temp0 n1", "assign s ::temp0"}},
    {"explicit Float to Int", "Int x = 1.5 as Int\n", {"cast ::temp0 1.5f", "assign x ::temp0"}},
    {"explicit downcast", "Quest q = form as Quest\n", {"cast ::temp0 form", "assign q ::temp0"}},
    {"cast to the same type", "Int x = n1 as Int\n", {"assign x n1"}},

    // Arrays.
    {"new array", "Int[] a = new Int[14]\n", {"array_create ::temp0 14", "assign a ::temp0"}},
    {"element read", "Shapes s = objs[1]\n", {"array_getelement ::temp0 objs 1", "assign s ::temp0"}},
    {"element store copies the value", "objs[0] = obj\n", {"assign ::temp0 obj", "array_setelement objs 0 ::temp0"}},
    {"element compound assignment", "ints[1] += 2\n",
     {"array_getelement ::temp0 ints 1", "iadd ::temp0 ::temp0 2", "array_setelement ints 1 ::temp0"}},
    {"Length", "Int x = objs.Length\n", {"array_length ::temp0 objs", "assign x ::temp0"}},
    {"Find with its default start", "Int i = objs.Find(None)\n",
     {"cast ::temp0 none", "array_findelement objs ::temp1 ::temp0 0", "assign i ::temp1"}},
    {"RFind with a start", "Int i = objs.RFind(obj, 6)\n", {"array_rfindelement objs ::temp0 obj 6", "assign i ::temp0"}},
    {"RFind's default start", "Int i = ints.RFind(3)\n", {"array_rfindelement ints ::temp0 3 -1", "assign i ::temp0"}},

    // Arithmetic, comparison, logic: no constant folding.
    {"string concatenation", "String s = \"Hello \" + \"World\"\n", {"strcat ::temp0 \"Hello \" \"World\"", "assign s ::temp0"}},
    {"concatenation with an Int", "String s = \"n=\" + n1\n", {"cast ::temp0 n1", "strcat ::temp0 \"n=\" ::temp0", "assign s ::temp0"}},
    {"no folding", "Bool b = (131 + 125) > 1\n", {"iadd ::temp0 131 125", "cmp_gt ::temp1 ::temp0 1", "assign b ::temp1"}},
    {"a temporary reused once consumed", "n1 + n2 + 1\n", {"iadd ::temp0 n1 n2", "iadd ::temp0 ::temp0 1"}},
    {"precedence", "Int x = n1 + n2 * 2\n", {"imul ::temp0 n2 2", "iadd ::temp0 n1 ::temp0", "assign x ::temp0"}},
    {"Int and Float", "Float f = n1 / 2.0\n", {"cast ::temp0 n1", "fdiv ::temp0 ::temp0 2f", "assign f ::temp0"}},
    {"modulo and subtraction", "Int x = n1 % 3 - n2\n", {"imod ::temp0 n1 3", "isub ::temp0 ::temp0 n2", "assign x ::temp0"}},
    {"not equal", "Bool b = n1 != n2\n", {"cmp_eq ::temp0 n1 n2", "not ::temp0 ::temp0", "assign b ::temp0"}},
    {"comparisons", "Bool b = n1 <= n2\nb = n1 >= 2.5\n",
     {"cmp_le ::temp0 n1 n2", "assign b ::temp0", "cast ::temp1 n1", "cmp_ge ::temp0 ::temp1 2.5f", "assign b ::temp0"}},
    {"and, short-circuit", "Bool b = n1 > 0 && n2 > 0\n",
     {"cmp_gt ::temp0 n1 0", "assign ::temp1 ::temp0", "jmpf ::temp1 3", "cmp_gt ::temp0 n2 0", "assign ::temp1 ::temp0",
      "assign b ::temp1"}},
    {"or, short-circuit, operands to Bool", "Bool b = n1 || obj\n",
     {"cast ::temp0 n1", "assign ::temp1 ::temp0", "jmpt ::temp1 3", "cast ::temp0 obj", "assign ::temp1 ::temp0",
      "assign b ::temp1"}},
    {"unary minus and not", "Int x = -n1\nBool b = !n2\n", {"ineg ::temp0 n1", "assign x ::temp0", "not ::temp1 n2", "assign b ::temp1"}},
    {"negative literal", "Int x = -5\nFloat f = -0.5\n", {"assign x -5", "assign f -0.5f"}},
    {"hexadecimal literal", "Int x = 0xFF\n", {"assign x 255"}},

    // Assignment.
    {"own auto property by its variable", "myAutoProp = 5\n", {"assign ::myAutoProp_var 5"}},
    {"parent's auto property by its variable", "ParentAutoProp = None\n", {"cast ::temp0 none", "assign ::ParentAutoProp_var ::temp0"}},
    {"another object's property", "obj.myAutoProp = 15\n", {"assign ::temp0 15", "propset myAutoProp obj ::temp0"}},
    {"another object's property read", "Int x = obj.myAutoProp + 14\n",
     {"propget myAutoProp obj ::temp0", "iadd ::temp0 ::temp0 14", "assign x ::temp0"}},
    {"own full property", "Full = 3\nInt x = Full\n",
     {"assign ::temp0 3", "propset Full self ::temp0", "propget Full self ::temp0", "assign x ::temp0"}},
    {"compound assignment of a variable", "n1 *= 4\n", {"imul ::temp0 n1 4", "assign n1 ::temp0"}},
    {"compound assignment of a String", "String s = \"a\"\ns += n1\n",
     {"assign s \"a\"", "cast ::temp0 n1", "strcat ::temp0 s ::temp0", "assign s ::temp0"}},
    {"compound assignment of a property", "obj.myAutoProp -= 1\n",
     {"propget myAutoProp obj ::temp0", "isub ::temp0 ::temp0 1", "propset myAutoProp obj ::temp0"}},
    {"a local without a value", "Int x\nx = 2\n", {"assign x 2"}},

    // Calls.
    {"own function on self", "TakesForm(form)\n", {"callmethod TakesForm self ::NoneVar (1) form"}},
    {"self. the same", "Self.TakesForm(form)\n", {"callmethod TakesForm self ::NoneVar (1) form"}},
    {"omitted object default materialised", "TakesForm()\n", {"cast ::temp0 none", "callmethod TakesForm self ::NoneVar (1) ::temp0"}},
    {"argument converted to the parameter's type", "TakesForm(child)\n",
     {"cast ::temp0 child", "callmethod TakesForm self ::NoneVar (1) ::temp0"}},
    {"an event called like a function", "OnInit()\n", {"callmethod OnInit self ::NoneVar (0)"}},
    {"a parent's function without Parent", "Go()\n", {"callmethod Go self ::NoneVar (0)"}},
    {"Parent.", "Parent.Go()\n", {"callparent Go ::NoneVar (0)"}},
    {"on another object, with a result", "Bool b = child.Start()\n", {"callmethod Start child ::temp0 (0)", "assign b ::temp0"}},
    {"own Global function", "G()\n", {"callstatic Shapes G ::NoneVar (0)"}},
    {"another script's Global, defaults filled", "Debug.Trace(\"x\")\n", {"callstatic Debug Trace ::NoneVar (2) \"x\" 0"}},
    {"imported Global unqualified", "Wait(1.0)\n", {"callstatic Utility Wait ::NoneVar (1) 1f"}},
    {"named argument", "Int r = Utility.RandomInt(aiMax = 5)\n", {"callstatic Utility RandomInt ::temp0 (2) 0 5", "assign r ::temp0"}},
    {"GetState and GotoState", "GotoState(\"A\" + GetState())\n",
     {"callmethod GetState self ::temp0 (0)", "strcat ::temp0 \"A\" ::temp0", "callmethod GotoState self ::NoneVar (1) ::temp0"}},

    // Statements.
    {"If, ElseIf, Else", "If n1 > n2\nn1 = 1\nElseIf True\nn1 = 2\nElse\nn1 = 3\nEndIf\n",
     {"cmp_gt ::temp0 n1 n2", "jmpf ::temp0 3", "assign n1 1", "jmp 5", "jmpf True 3", "assign n1 2", "jmp 2", "assign n1 3"}},
    {"If without Else", "If n1\nn1 = 0\nEndIf\n", {"jmpf n1 2", "assign n1 0"}},
    {"While", "While n1 < 10\nn1 += 1\nEndWhile\n",
     {"cmp_lt ::temp0 n1 10", "jmpf ::temp0 4", "iadd ::temp1 n1 1", "assign n1 ::temp1", "jmp -4"}},
    {"Return in a None function", "Return\n", {"return none"}},
};

TEST(Shapes, EachFormCompilesToTheEditorsInstructions) {
    for (const Shape& s : kShapes) {
        // All rows go through the shared library, so ShapesBase, Quest and the other declarations
        // need not be read again for each row.
        const Compiled c = CompileText(Script(s.body), "Shapes.psc");
        // A row that does not compile ends the whole test, since there is no code to look at,
        // while a wrong listing below is only recorded and the loop goes on. The row's name is in
        // each message because all rows share these lines.
        ASSERT_TRUE(c.result.ok() && c.read.ok) << s.name << "\n" << c.Faults();
        // The pointer refers to data inside c, which is rebuilt for each row, so it must not be
        // kept beyond the current pass.
        const pexread::Function* f = FindFunction(c.read.file, "", "F");
        ASSERT_NE(f, nullptr) << s.name;
        // Comparing text makes a failure readable, as both listings are printed as instructions.
        EXPECT_EQ(Lines(*f), s.code) << s.name;
    }
}

// Temporaries are locals of their function, each with its type; ::NoneVar
// is declared where a call writes it.
TEST(Shapes, TemporariesAreTypedLocals) {
    // The three statements need temporaries of three different types: Int for the sum, Bool for
    // the converted string and Form for the omitted argument. None can take over an earlier one,
    // even though each is free again once its statement ends.
    const Compiled c = CompileText(Script("Int x = n1 + 1\nBool b = \"s\"\nTakesForm()\n"), "Shapes.psc");
    ASSERT_TRUE(c.result.ok() && c.read.ok) << c.Faults();
    const pexread::Function* f = FindFunction(c.read.file, "", "F");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> locals;
    // Name and type are joined so that one comparison covers both, along with the order.
    for (const pexread::Parameter& l : f->locals) locals.push_back(l.name + ":" + l.type);
    // The order is that of first need: ::temp0 comes before x because the value is computed before
    // the variable it initialises is added, and likewise ::temp1 before b. ::NoneVar comes last,
    // after the argument's ::temp2, and has the type None.
    EXPECT_EQ(locals, (std::vector<std::string>{"::temp0:Int", "x:Int", "::temp1:Bool", "b:Bool", "::temp2:Form", "::NoneVar:None"}));
}

}  // namespace

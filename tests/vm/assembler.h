#pragma once
// Lays out compiled scripts from a small assembly text, so that tests can
// give the interpreter exactly the instructions a compiler writes:
//
//   .script Child extends Base auto Busy     one file per .script
//   .var Int count = 3                        script variable, optional initial value
//   .property Int Hits auto ::Hits_var        autovar property
//   .property String Name                     full property; its accessors follow
//   .get ... .end / .set String value ... .end
//   .state Busy                               functions below go into this state ("" by default)
//   .function Count Int [global] [native]     name, return type
//   .param Int aiN / .local Bool ::temp0
//   loop:                                     a label; `jmpf ::temp0 end` jumps to it
//   iadd i i 1                                operands: names, "text", 12, 1.5, true, none
//   .end
//
// Each instruction's source line is its line in the text.
#include <cstdint>
#include <string>
#include <vector>

namespace vmtest {

struct AssembledFile {
    std::string script;
    std::vector<std::uint8_t> bytes;
};

// Throws std::runtime_error naming the line of a mistake.
std::vector<AssembledFile> Assemble(const std::string& text);

}  // namespace vmtest

// libFuzzer target for velko-pex's front end and code generation: each input
// is a script source, compiled against the tests' declaration files. A
// source may be refused, but never crash, hang or overflow the stack; every
// fault names a line and column inside the source; and whatever compiles
// reads back through the project's checking .pex reader (every index, count,
// operand kind and jump target valid).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compile.h"
#include "library.h"
#include "pex_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pex::Library library({VELKO_FUZZ_IMPORTS});
    const std::string source(reinterpret_cast<const char*>(data), size);
    pex::CompileSettings settings;
    settings.library = &library;
    settings.time = 1;
    const pex::CompileResult result = pex::Compile(source, "T.psc", settings);
    if (!result.ok()) {
        // Lines end in LF, CR LF or a lone CR.
        int lines = 1;
        for (std::size_t i = 0; i < size; ++i)
            lines += source[i] == '\n' || (source[i] == '\r' && (i + 1 == size || source[i + 1] != '\n')) ? 1 : 0;
        for (const pex::Diagnostic& d : result.diagnostics)
            if (d.message.empty() || d.at.line < 0 || d.at.line > lines + 1 || d.at.column < 0) std::abort();
        return 0;
    }
    try {
        pexfile::Read(result.bytes);
    } catch (const pexfile::ReadError&) {
        std::abort();
    }
    return 0;
}

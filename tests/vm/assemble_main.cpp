// vm-assemble IN.pas OUTDIR: writes OUTDIR/<Script>.pex for each script of
// an assembly text (assembler.h), for scenarios that run compiled scripts.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "assembler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vm-assemble IN.pas OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        for (const vmtest::AssembledFile& f : vmtest::Assemble(text.str())) {
            const std::string path = std::string(argv[2]) + "/" + f.script + ".pex";
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "vm-assemble: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vm-assemble: %s: %s\n", argv[1], e.what());
        return 2;
    }
    return 0;
}

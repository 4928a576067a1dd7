// vm-assemble OUTDIR IN.pas...: writes OUTDIR/<Script>.pex for each script of
// each assembly text (assembler.h), for scenarios that run compiled scripts.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "assembler.h"

// Exit codes: 2 for a bad command line, an unreadable input or a text that does not assemble, 1
// for an output that cannot be written, 0 otherwise. Files written for earlier inputs stay on disk
// when a later one fails.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vm-assemble OUTDIR IN.pas...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "vm-assemble: cannot read %s\n", argv[i]);
            return 2;
        }
        std::ostringstream text;
        text << in.rdbuf();
        try {
            // Assemble lays out the whole text before the loop starts, so a mistake anywhere in it
            // means that none of its scripts is written.
            for (const vmtest::AssembledFile& f : vmtest::Assemble(text.str())) {
                const std::string path = std::string(argv[1]) + "/" + f.script + ".pex";
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
                if (!out) {
                    std::fprintf(stderr, "vm-assemble: cannot write %s\n", path.c_str());
                    return 1;
                }
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vm-assemble: %s: %s\n", argv[i], e.what());
            return 2;
        }
    }
    return 0;
}

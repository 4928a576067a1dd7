// The interpreter on scripts written in the language and compiled by
// velko-pex: each tests/vm/lang/<Name>.psc is one case. Its comment lines
//   ; run: Main          what runs on an object of the script, in order
//                        ("@OnInit" sends an event, "+2.5" advances the clock)
//   ; expect: text       every line the runs report, in order
// say what runs and what it must report (traces as they are, errors and
// warnings as "error: ... @Function:line", where they happened, without
// the rest of their stack).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine.h"

namespace {

namespace fs = std::filesystem;

class Lines : public vm::Host {
    static std::string At(const vm::Message& m) {
        return m.function.empty() ? "" : " @" + m.function + ":" + std::to_string(m.line);
    }

public:
    std::vector<std::string> lines;
    bool Native(const vm::NativeCall&, vm::Value&) override { return false; }
    void Report(const vm::Message& m) override {
        using K = vm::Message::Kind;
        switch (m.kind) {
        case K::Trace: lines.push_back(m.text); break;
        case K::Error: lines.push_back("error: " + m.text + At(m)); break;
        case K::Warning: lines.push_back("warning: " + m.text + At(m)); break;
        case K::Notification: lines.push_back("notification: " + m.text); break;
        case K::MessageBox: lines.push_back("box: " + m.text); break;
        default: break;
        }
    }
};

TEST(VmLanguage, EveryCase) {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(VELKO_VM_LANG_SOURCES))
        if (entry.path().extension() == ".psc") sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());
    for (const fs::path& source : sources) {
        const std::string name = source.stem().string();
        SCOPED_TRACE(name);
        std::ifstream in(source);
        std::vector<std::string> runs, expected;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("; run: ", 0) == 0) runs.push_back(line.substr(7));
            if (line.rfind("; expect: ", 0) == 0) expected.push_back(line.substr(10));
        }
        if (runs.empty()) continue;  // a parent of another case
        Lines host;
        vm::Machine machine(host);
        // Every compiled case is loaded, so that a case can extend another.
        for (const auto& entry : fs::directory_iterator(VELKO_VM_LANG_PEX))
            if (entry.path().extension() == ".pex") machine.Load(entry.path().string());
        vm::Instance& object = machine.Create(name, "Obj", 0x100);
        for (const std::string& run : runs) {
            if (run[0] == '@') machine.Event(object, run.substr(1), {});
            else if (run[0] == '+') machine.Advance(std::stod(run.substr(1)));
            else machine.Call(object, run, {});
        }
        EXPECT_EQ(host.lines, expected);
    }
}

}  // namespace

// libFuzzer entry for compiled scripts: the reader and the interpreter. An
// input's first byte picks what the rest is:
//   even: a .pex file as it is, read and, when the reader accepts it, every
//         function of every object run on a new instance;
//   odd:  choices for a well-formed script with random code (operands drawn
//         from its locals, variables and a few literals, calls to its own
//         functions, states and the built-in natives), laid out by the
//         tests' assembler and run the same way.
// Runs are bounded by small limits, so a loop or a deep recursion ends the
// run as a script would see it; the reader must refuse or accept without a
// fault, and the interpreter must finish every run.
#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"
#include "machine.h"

namespace {

// Turns one fuzzer input into loaded scripts and runs them on a fresh machine, so nothing carries
// over between inputs. An even first byte hands the rest straight to the reader; an odd one goes
// through Bytes, Body and Script to assembler text, whose output passes the same reader. Files
// that load are gathered by pointer and given to RunAll, which creates each object and calls its
// functions. Refusals while reading, assembling, loading or creating are caught, but nothing
// catches an exception thrown by a running script, so it ends the process and counts as a finding.
// The host here declines natives passed to it and drops reports.
struct Quiet : vm::Host {
    bool Native(const vm::NativeCall&, vm::Value&) override { return false; }
    void Report(const vm::Message&) override {}
};

// A cursor over the input that never fails: past the end Next gives 0, so Pick returns its first
// option and a half-written instruction still gets all its operands. It borrows the fuzzer's
// buffer, which must outlive it.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    template <std::size_t N>
    const char* Pick(const char* const (&options)[N]) { return options[Next() % N]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Holds zero, -1 and both 32-bit limits so that arithmetic meets its edge cases, such as division
// by zero or -2147483648 divided by -1. The same list supplies array sizes and indexes.
constexpr const char* kInts[] = {"i", "j", "::Count_var", "0", "1", "-1", "7", "2147483647", "-2147483648", "128"};
// The Int local i is here on purpose of variety: float instructions also meet an operand of
// another type.
constexpr const char* kFloats[] = {"f", "0.0", "1.5", "-2.25", "i"};
constexpr const char* kAny[] = {"i", "f", "b", "s", "a", "o", "q", "fa", "::Count_var", "::Other_var", "self",
                                "none", "\"\"", "\"5 x\"", "true", "0", "2.5", "::State", "::NoneVar"};
constexpr const char* kDest[] = {"i", "j", "f", "b", "s", "a", "o", "q", "fa", "::Count_var", "::Other_var",
                                 "::NoneVar", "::State"};
constexpr const char* kArrays[] = {"a", "fa", "i", "none"};
constexpr const char* kObjects[] = {"self", "o", "q", "::Other_var", "none", "i"};
// Main and Helper are defined by Script, so bodies can call each other and themselves; Missing is
// defined nowhere in the generated text.
constexpr const char* kMethods[] = {"Main", "Helper", "GotoState", "GetState", "RegisterForSingleUpdate",
                                    "OnUpdate", "Missing", "GetName"};
// Each entry is two operands, script then function, kept in one string so that a single pick
// cannot separate them.
constexpr const char* kStatics[] = {"T Global", "Debug Trace", "Utility Wait", "Math pow", "Math Floor",
                                    "Utility RandomInt", "Game GetPlayer", "Nowhere Nothing"};
// Label has a getter and setter with random bodies, so reading or writing it runs more generated
// code, while Count and Other are backed directly by variables.
constexpr const char* kProps[] = {"Count", "Other", "Label", "Nothing"};

// One function body of up to 48 instructions.
std::string Body(Bytes& in) {
    std::string out;
    // An exhausted input ends the loop early, so later bodies may be short or empty. Bytes 0, 7,
    // 4, 0, 8, 5 give one instruction, "idiv i -2147483648 -1"; the 4 is the jump byte, which idiv
    // ignores.
    const int count = 1 + in.Next() % 48;
    for (int k = 0; k < count && !in.empty(); ++k) {
        const std::uint8_t op = in.Next() % 36;
        // The position in this list is the case number in the switch below, so the two must change
        // together; 34 and 35 take the default case.
        static const char* const kNames[] = {
            "nop", "iadd", "fadd", "isub", "fsub", "imul", "fmul", "idiv", "fdiv", "imod", "not", "ineg",
            "fneg", "assign", "cast", "cmp_eq", "cmp_lt", "cmp_le", "cmp_gt", "cmp_ge", "jmp", "jmpt", "jmpf",
            "callmethod", "callparent", "callstatic", "return", "strcat", "propget", "propset",
            "array_create", "array_length", "array_getelement", "array_setelement", "array_findelement",
            "array_rfindelement"};
        std::string line = kNames[op];
        auto add = [&](const char* w) { line += std::string(" ") + w; };
        // A signed offset from -4 to 4, drawn for every instruction whether or not it jumps: byte
        // 13 gives 13 % 9 - 4 = 0. Backward offsets make loops common.
        const std::string jump = std::to_string(static_cast<int>(in.Next() % 9) - 4);
        switch (op) {
        case 0: break;
        case 1: case 3: case 5: case 7: case 9: add(in.Pick(kDest)); add(in.Pick(kInts)); add(in.Pick(kInts)); break;
        case 2: case 4: case 6: case 8: add(in.Pick(kDest)); add(in.Pick(kFloats)); add(in.Pick(kFloats)); break;
        case 10: case 13: case 14: add(in.Pick(kDest)); add(in.Pick(kAny)); break;
        case 11: add(in.Pick(kDest)); add(in.Pick(kInts)); break;
        case 12: add(in.Pick(kDest)); add(in.Pick(kFloats)); break;
        case 15: case 16: case 17: case 18: case 19: case 27:
            add(in.Pick(kDest)); add(in.Pick(kAny)); add(in.Pick(kAny)); break;
        case 20: line += " " + jump; break;
        case 21: case 22: add(in.Pick(kAny)); line += " " + jump; break;
        case 23: {
            add(in.Pick(kMethods)); add(in.Pick(kObjects)); add(in.Pick(kDest));
            // The argument count is drawn without regard to the callee, so calls with too few or
            // too many arguments occur: Helper declares one parameter, and this gives 0 to 2.
            const int n = in.Next() % 3;
            for (int a = 0; a < n; ++a) add(in.Pick(kAny));
            break;
        }
        case 24: {
            add(in.Pick(kMethods)); add(in.Pick(kDest));
            const int n = in.Next() % 2;
            for (int a = 0; a < n; ++a) add(in.Pick(kAny));
            break;
        }
        case 25: {
            add(in.Pick(kStatics)); add(in.Pick(kDest));
            const int n = in.Next() % 3;
            for (int a = 0; a < n; ++a) add(in.Pick(kAny));
            break;
        }
        case 26: add(in.Pick(kAny)); break;
        case 28: add(in.Pick(kProps)); add(in.Pick(kObjects)); add(in.Pick(kDest)); break;
        case 29: add(in.Pick(kProps)); add(in.Pick(kObjects)); add(in.Pick(kAny)); break;
        case 30: add(in.Pick(kDest)); add(in.Pick(kInts)); break;
        case 31: add(in.Pick(kDest)); add(in.Pick(kArrays)); break;
        case 32: add(in.Pick(kDest)); add(in.Pick(kArrays)); add(in.Pick(kInts)); break;
        case 33: add(in.Pick(kArrays)); add(in.Pick(kInts)); add(in.Pick(kAny)); break;
        default: add(in.Pick(kArrays)); add(in.Pick(kDest)); add(in.Pick(kAny)); add(in.Pick(kInts)); break;
        }
        out += line + "\n";
    }
    return out;
}

// Writes two scripts, T and its parent Base. Helper exists in both, giving callparent a target,
// and Main exists both outside and inside state Busy, so a state change can alter which one runs.
// Every body gets the same locals because the operand tables name them. Bodies share one cursor,
// so adding or moving one changes what existing inputs generate.
std::string Script(Bytes& in) {
    const char* locals = ".local Int i\n.local Int j\n.local Float f\n.local Bool b\n.local String s\n"
                         ".local Int[] a\n.local Float[] fa\n.local T o\n.local Quest q\n";
    std::string text = ".script T extends Base auto Busy\n.var Int ::Count_var = 3\n.var T ::Other_var\n"
                       ".property Int Count auto ::Count_var\n.property T Other auto ::Other_var\n"
                       ".property String Label\n.get\n" + std::string(locals) + Body(in) + ".end\n"
                       ".set String value\n" + locals + Body(in) + ".end\n";
    text += ".function Main\n" + std::string(locals) + Body(in) + ".end\n";
    text += ".function Helper Int\n.param Int n\n" + std::string(locals) + Body(in) + ".end\n";
    text += ".function Global Float global\n" + std::string(locals) + Body(in) + ".end\n";
    text += ".state Busy\n.function Main\n" + std::string(locals) + Body(in) + ".end\n";
    text += ".function onEndState\n" + std::string(locals) + Body(in) + ".end\n";
    text += ".script Base extends Quest\n.function Helper Int\n.param Int n\n" + std::string(locals) + Body(in) + ".end\n";
    return text;
}

void RunAll(vm::Machine& machine, const std::vector<const pexfile::File*>& files) {
    for (const pexfile::File* f : files)
        for (const pexfile::Object& o : f->objects) {
            vm::Instance* object = nullptr;
            try {
                object = &machine.Create(o.name, "Fuzzed", 0x100);
            } catch (const std::runtime_error&) {
                // An object that cannot be created is skipped, and the others still run.
                continue;
            }
            for (const pexfile::State& s : o.states)
                for (const pexfile::Function& fn : s.functions) {
                    std::vector<vm::Value> args;
                    // Builds one default value per declared parameter, so these outer calls match
                    // the signature even though calls inside bodies may not.
                    for (const auto& p : fn.params) args.push_back(vm::DefaultOf(vm::Type::Parse(p.type)));
                    if (fn.global()) machine.CallStatic(o.name, fn.name, args);
                    else machine.Call(*object, fn.name, args);
                }
            // Lets time pass after the object's calls, so work left waiting, as by Utility Wait or
            // RegisterForSingleUpdate, can come due.
            machine.Advance(10.0);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Quiet host;
    vm::Limits limits;
    limits.instructions = 20000;
    limits.callDepth = 24;
    // The instruction limit alone would not contain strings: "strcat s s s" doubles s each time,
    // taking three characters past 65536 in 15 steps.
    limits.stringSize = 1 << 16;
    vm::Machine machine(host, limits);
    std::vector<pexfile::File> read;
    try {
        if ((data[0] & 1) == 0) {
            read.push_back(pexfile::Read(data + 1, size - 1));
        } else {
            Bytes in(data + 1, size - 1);
            for (const vmtest::AssembledFile& f : vmtest::Assemble(Script(in))) read.push_back(pexfile::Read(f.bytes));
        }
    } catch (const pexfile::ReadError&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;  // the assembler's refusal of a body it cannot lay out
    }
    // Holds pointers into read, so read must not grow from here on. All files are loaded before
    // any runs, letting T and Base find each other in either order.
    std::vector<const pexfile::File*> files;
    for (pexfile::File& f : read) {
        try {
            files.push_back(&f);
            machine.Load(f);
        } catch (const std::runtime_error&) {
            // Drops the file just added, leaving only loaded files for RunAll; one refusal does
            // not stop the rest.
            files.pop_back();
        }
    }
    RunAll(machine, files);
    return 0;
}

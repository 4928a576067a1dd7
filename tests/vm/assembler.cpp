/*
 * Turns assembly text into the bytes of compiled scripts in two passes. Assemble reads the text
 * line by line into Script records and keeps the current script, property, state and function as
 * context, so the order of directives decides where a line lands. Lay then writes each record
 * through a Writer, which collects strings as they are used, and Function writes the bodies.
 * Labels are kept as instruction indexes in the first pass and become relative offsets in the
 * second, which is why a jump may name a label further down.
 */
#include "assembler.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace vmtest {

namespace {

// One operand or initial value. kind is the type byte written to the file and says which field
// counts: 0 none, 1 identifier and 2 string (text), 3 Int (i), 4 Float (f), 5 Bool (b).
struct Val {
    std::uint8_t kind = 0;
    std::string text;
    std::int32_t i = 0;
    float f = 0;
    bool b = false;
};

// fixed and labels grow together, and Function indexes both with the same i; an empty label means
// the operand is written as parsed. args holds the extra operands of a call.
struct Ins {
    std::uint8_t op;
    std::vector<Val> fixed;
    std::vector<Val> args;
    std::vector<std::string> labels;  // per operand, a label to resolve
    std::size_t line;
};

struct Fn {
    std::string name, ret = "None";
    std::uint8_t flags = 0;
    // Pairs are (name, type), the reverse of their order in the text.
    std::vector<std::pair<std::string, std::string>> params, locals;
    std::vector<Ins> code;
    std::map<std::string, std::size_t> labels;
    std::uint8_t debugType = 0;
};

struct Prop {
    std::string name, type, autoVar;
    std::optional<Fn> get, set;
};

struct Script {
    std::string name, parent, autoState;
    std::vector<std::pair<std::pair<std::string, std::string>, std::optional<Val>>> vars;
    std::vector<Prop> props;
    // Keyed by state name, with "" for the empty state. A state enters the list with its first
    // function, so a .state without functions leaves nothing in the file.
    std::vector<std::pair<std::string, std::vector<Fn>>> states;
};

// fixed is the number of operands an instruction must have; call marks those that take arguments
// after them. Function lists the call opcodes again by number, so a new call instruction has to be
// added in both places.
struct Op {
    const char* name;
    std::uint8_t code;
    std::size_t fixed;
    bool call;
};
constexpr Op kOps[] = {
    {"nop", 0x00, 0, false}, {"iadd", 0x01, 3, false}, {"fadd", 0x02, 3, false}, {"isub", 0x03, 3, false},
    {"fsub", 0x04, 3, false}, {"imul", 0x05, 3, false}, {"fmul", 0x06, 3, false}, {"idiv", 0x07, 3, false},
    {"fdiv", 0x08, 3, false}, {"imod", 0x09, 3, false}, {"not", 0x0A, 2, false}, {"ineg", 0x0B, 2, false},
    {"fneg", 0x0C, 2, false}, {"assign", 0x0D, 2, false}, {"cast", 0x0E, 2, false}, {"cmp_eq", 0x0F, 3, false},
    {"cmp_lt", 0x10, 3, false}, {"cmp_le", 0x11, 3, false}, {"cmp_gt", 0x12, 3, false}, {"cmp_ge", 0x13, 3, false},
    {"jmp", 0x14, 1, false}, {"jmpt", 0x15, 2, false}, {"jmpf", 0x16, 2, false}, {"callmethod", 0x17, 3, true},
    {"callparent", 0x18, 2, true}, {"callstatic", 0x19, 3, true}, {"return", 0x1A, 1, false},
    {"strcat", 0x1B, 3, false}, {"propget", 0x1C, 3, false}, {"propset", 0x1D, 3, false},
    {"array_create", 0x1E, 2, false}, {"array_length", 0x1F, 2, false}, {"array_getelement", 0x20, 3, false},
    {"array_setelement", 0x21, 3, false}, {"array_findelement", 0x22, 4, false},
    {"array_rfindelement", 0x23, 4, false},
};

// Splits a line at spaces and tabs. A quoted string is one word and keeps its quotes, so that
// Parse can tell "12" from 12; it ends at the next quote, with no escapes. A semicolon starts a
// comment only where a word would begin.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') { ++i; continue; }
        if (line[i] == ';') break;
        std::size_t j = i;
        if (line[i] == '"') {
            j = line.find('"', i + 1);
            if (j == std::string::npos) throw std::runtime_error("unterminated string");
            ++j;
        } else {
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        }
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Decides the type by spelling, so the order of the tests counts: quotes, reserved words, numbers,
// and whatever is left is an identifier. 12 is an Int, 1.5 a Float because of its point. Needs a
// non-empty word, which is all that Words returns.
Val Parse(const std::string& w) {
    Val v;
    if (w.front() == '"') { v.kind = 2; v.text = w.substr(1, w.size() - 2); return v; }
    if (w == "none") return v;
    if (w == "true" || w == "false") { v.kind = 5; v.b = w == "true"; return v; }
    const bool numeric = std::isdigit(static_cast<unsigned char>(w[0])) || (w[0] == '-' && w.size() > 1);
    if (numeric && w.find('.') != std::string::npos) { v.kind = 4; v.f = std::stof(w); return v; }
    if (numeric) { v.kind = 3; v.i = static_cast<std::int32_t>(std::stoll(w)); return v; }
    v.kind = 1;
    v.text = w;
    return v;
}

class Writer {
public:
    void U8(std::uint8_t v) { out.push_back(v); }
    // Numbers go out high byte first: 0x1234 becomes 12 34.
    void U16(std::uint16_t v) { U8(std::uint8_t(v >> 8)); U8(std::uint8_t(v)); }
    void U32(std::uint32_t v) { U16(std::uint16_t(v >> 16)); U16(std::uint16_t(v)); }
    void U64(std::uint64_t v) { U32(std::uint32_t(v >> 32)); U32(std::uint32_t(v)); }
    void Ref(const std::string& s) { U16(Index(s)); }
    void Value(const Val& v) {
        U8(v.kind);
        switch (v.kind) {
        case 1: case 2: Ref(v.text); break;
        case 3: U32(std::uint32_t(v.i)); break;
        case 4: { std::uint32_t bits; std::memcpy(&bits, &v.f, 4); U32(bits); break; }
        case 5: U8(v.b ? 1 : 0); break;
        default: break;
        }
    }
    // Returns the string's place in the table and adds it on first use. The match is exact, so
    // spellings that differ in case get separate entries.
    std::uint16_t Index(const std::string& s) {
        auto it = index.find(s);
        if (it != index.end()) return it->second;
        strings.push_back(s);
        return index[s] = std::uint16_t(strings.size() - 1);
    }
    std::vector<std::uint8_t> out;
    std::vector<std::string> strings;
    std::map<std::string, std::uint16_t> index;
};

// Writes what named functions and property accessors have in common. The name is left to the
// caller, since accessors are written without one.
void Function(Writer& w, const Fn& f) {
    w.Ref(f.ret);
    w.Ref("");
    w.U32(0);
    w.U8(f.flags);
    w.U16(std::uint16_t(f.params.size()));
    for (auto& [n, t] : f.params) { w.Ref(n); w.Ref(t); }
    w.U16(std::uint16_t(f.locals.size()));
    for (auto& [n, t] : f.locals) { w.Ref(n); w.Ref(t); }
    w.U16(std::uint16_t(f.code.size()));
    for (std::size_t k = 0; k < f.code.size(); ++k) {
        const Ins& in = f.code[k];
        w.U8(in.op);
        for (std::size_t i = 0; i < in.fixed.size(); ++i) {
            if (!in.labels[i].empty()) {
                auto it = f.labels.find(in.labels[i]);
                if (it == f.labels.end()) throw std::runtime_error("line " + std::to_string(in.line) + ": no label " + in.labels[i]);
                Val off;
                off.kind = 3;
                // Offsets count instructions from the jump itself: a jump at index 6 to a label at
                // index 2 gets -4.
                off.i = std::int32_t(it->second) - std::int32_t(k);
                w.Value(off);
            } else {
                w.Value(in.fixed[i]);
            }
        }
        const bool call = in.op == 0x17 || in.op == 0x18 || in.op == 0x19;
        // The argument count goes out as an Int value, even when it is 0, so that a reader knows
        // where the next instruction starts.
        if (call) {
            Val n;
            n.kind = 3;
            n.i = std::int32_t(in.args.size());
            w.Value(n);
            for (const Val& a : in.args) w.Value(a);
        }
    }
}

// The body is laid out first because the string table stands before it in the file but is complete
// only once the body is done. Nothing here depends on the clock or the machine, so the same text
// gives the same bytes.
std::vector<std::uint8_t> Lay(const Script& s) {
    Writer body;
    // Debug info: one record per function with code, lines as written.
    struct Dbg { std::string state, name; std::uint8_t type; const Fn* f; };
    std::vector<Dbg> dbg;
    for (const Prop& p : s.props) {
        if (p.get) dbg.push_back({"", p.name, 1, &*p.get});
        if (p.set) dbg.push_back({"", p.name, 2, &*p.set});
    }
    for (auto& [state, fns] : s.states)
        for (const Fn& f : fns) dbg.push_back({state, f.name, 0, &f});
    body.U8(1);
    body.U64(0x5E000000);
    body.U16(std::uint16_t(dbg.size()));
    for (const Dbg& d : dbg) {
        body.Ref(s.name); body.Ref(d.state); body.Ref(d.name); body.U8(d.type);
        body.U16(std::uint16_t(d.f->code.size()));
        for (const Ins& in : d.f->code) body.U16(std::uint16_t(in.line));
    }
    body.U16(2);
    body.Ref("hidden"); body.U8(0);
    body.Ref("conditional"); body.U8(1);
    body.U16(1);
    body.Ref(s.name);
    // Place of the object's size, filled in once the end is known. The size counts its own four
    // bytes too.
    const std::size_t sizeAt = body.out.size();
    body.U32(0);
    body.Ref(s.parent); body.Ref(""); body.U32(0); body.Ref(s.autoState);
    body.U16(std::uint16_t(s.vars.size()));
    for (auto& [nt, init] : s.vars) {
        body.Ref(nt.first); body.Ref(nt.second); body.U32(0);
        body.Value(init ? *init : Val{});
    }
    body.U16(std::uint16_t(s.props.size()));
    for (const Prop& p : s.props) {
        body.Ref(p.name); body.Ref(p.type); body.Ref(""); body.U32(0);
        // An autovar property has just its variable's name after the flags. A full one sets 1 for
        // a getter and 2 for a setter, and the bodies follow in that order.
        if (!p.autoVar.empty()) {
            body.U8(7);
            body.Ref(p.autoVar);
        } else {
            body.U8(std::uint8_t((p.get ? 1 : 0) | (p.set ? 2 : 0)));
            if (p.get) Function(body, *p.get);
            if (p.set) Function(body, *p.set);
        }
    }
    body.U16(std::uint16_t(s.states.size()));
    for (auto& [state, fns] : s.states) {
        body.Ref(state);
        body.U16(std::uint16_t(fns.size()));
        for (const Fn& f : fns) { body.Ref(f.name); Function(body, f); }
    }
    const std::uint32_t size = std::uint32_t(body.out.size() - sizeAt);
    for (int i = 0; i < 4; ++i) body.out[sizeAt + i] = std::uint8_t(size >> (8 * (3 - i)));

    Writer head;
    head.U32(0xFA57C0DE); head.U8(3); head.U8(2); head.U16(1); head.U64(0x5E000001);
    auto text = [&](const std::string& t) {
        head.U16(std::uint16_t(t.size()));
        head.out.insert(head.out.end(), t.begin(), t.end());
    };
    text(s.name + ".psc"); text("test"); text("test");
    head.U16(std::uint16_t(body.strings.size()));
    for (const std::string& t : body.strings) text(t);
    head.out.insert(head.out.end(), body.out.begin(), body.out.end());
    return head.out;
}

}  // namespace

std::vector<AssembledFile> Assemble(const std::string& source) {
    std::vector<Script> scripts;
    std::istringstream in(source);
    std::string line;
    std::size_t number = 0;
    // Both point at elements inside the current script's records, so they are set only after the
    // element has been stored there; the local f or p is gone at the end of its block.
    Fn* fn = nullptr;
    Prop* prop = nullptr;
    std::string state;
    auto fail = [&](const std::string& what) { throw std::runtime_error("line " + std::to_string(number) + ": " + what); };
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        const std::string& k = w[0];
        if (k == ".script") {
            Script s;
            s.name = w.at(1);
            for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
                if (w[i] == "extends") s.parent = w[i + 1];
                else if (w[i] == "auto") s.autoState = w[i + 1];
            }
            scripts.push_back(std::move(s));
            // A new script starts in the empty state. .end does not reset the state, so functions
            // go into the last .state until another one comes.
            state.clear();
            continue;
        }
        if (scripts.empty()) fail("no .script yet");
        Script& s = scripts.back();
        if (k == ".var") {
            std::optional<Val> init;
            if (w.size() > 4 && w[3] == "=") init = Parse(w[4]);
            s.vars.push_back({{w.at(2), w.at(1)}, init});
        } else if (k == ".property") {
            Prop p;
            p.type = w.at(1);
            p.name = w.at(2);
            if (w.size() > 4 && w[3] == "auto") p.autoVar = w[4];
            s.props.push_back(std::move(p));
            prop = &s.props.back();
        } else if (k == ".get" || k == ".set") {
            if (!prop) fail("an accessor outside a property");
            Fn f;
            f.name = prop->name;
            if (k == ".get") { f.ret = prop->type; prop->get = f; fn = &*prop->get; }
            else { f.params.push_back({w.at(2), w.at(1)}); prop->set = f; fn = &*prop->set; }
        } else if (k == ".state") {
            state = w.size() > 1 ? w[1] : "";
        } else if (k == ".function") {
            Fn f;
            f.name = w.at(1);
            if (w.size() > 2) f.ret = w[2];
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "global") f.flags |= 1;
                if (w[i] == "native") f.flags |= 2;
            }
            // A state that is opened twice keeps one entry, and its functions are joined there.
            auto it = s.states.begin();
            while (it != s.states.end() && it->first != state) ++it;
            if (it == s.states.end()) { s.states.push_back({state, {}}); it = s.states.end() - 1; }
            it->second.push_back(std::move(f));
            fn = &it->second.back();
        } else if (k == ".param" || k == ".local") {
            if (!fn) fail("outside a function");
            (k == ".param" ? fn->params : fn->locals).push_back({w.at(2), w.at(1)});
        } else if (k == ".end") {
            fn = nullptr;
        } else if (k.back() == ':') {
            if (!fn) fail("a label outside a function");
            // The index of the next instruction, or one past the last for a label just before
            // .end.
            fn->labels[k.substr(0, k.size() - 1)] = fn->code.size();
        } else {
            if (!fn) fail("an instruction outside a function");
            const Op* op = nullptr;
            for (const Op& o : kOps) if (k == o.name) op = &o;
            if (!op) fail("unknown instruction " + k);
            Ins ins{op->code, {}, {}, {}, number};
            // Calls need at least their fixed operands and take the rest as arguments; other
            // instructions need exactly that many.
            if (w.size() - 1 < op->fixed || (!op->call && w.size() - 1 != op->fixed)) fail("operand count of " + k);
            const bool jump = op->code >= 0x14 && op->code <= 0x16;
            for (std::size_t i = 1; i < w.size(); ++i) {
                const bool isFixed = i - 1 < op->fixed;
                std::string label;
                // Only the last operand of a jump can be a label: jmpf ::c done looks up done,
                // while jmpf ::c 3 keeps 3 as the offset itself.
                if (jump && i == op->fixed && Parse(w[i]).kind == 1) label = w[i];
                if (isFixed) { ins.fixed.push_back(Parse(w[i])); ins.labels.push_back(label); }
                else ins.args.push_back(Parse(w[i]));
            }
            fn->code.push_back(std::move(ins));
        }
    }
    std::vector<AssembledFile> out;
    for (const Script& s : scripts) out.push_back({s.name, Lay(s)});
    return out;
}

}  // namespace vmtest

// Reads a scenario file: its text checked, its TOML, its forms by kind and
// name, its calls.

#include "simulator/scenario.h"

#include "simulator/script_runs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "simulator/kinds.h"
#include "text/text.h"

namespace simulator {

namespace {

using text::Lower;
namespace fs = std::filesystem;

// The cast to char8_t makes std::filesystem take the bytes as UTF-8. From plain char, Windows
// would read them in the system's code page and miss files with other letters in their names.
fs::path PathOf(const std::string& utf8) { return fs::path(reinterpret_cast<const char8_t*>(utf8.c_str())); }

// Copied character by character because a u8string does not convert to std::string.
std::string Utf8Of(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// The casts to unsigned char are needed: isalpha and isalnum are undefined for the negative values
// a plain char can hold. "Sparks2" and "_a" are names, "2Sparks" and the empty text are not.
bool IsName(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The first line of toml11's report, which names what was wrong; the line
// number goes in front as for every other error.
std::string SyntaxMessage(const std::string& what) {
    std::string first = what.substr(0, what.find('\n'));
    const std::string tag = "[error] ";
    if (first.compare(0, tag.size(), tag) == 0) first = first.substr(tag.size());
    // Drops the name of the parser's function as well: "[error] toml::parse_table: bad key"
    // becomes "malformed TOML: bad key". The search is for a colon with a blank, so it passes over
    // the "::".
    const auto colon = first.find(": ");
    if (first.compare(0, 6, "toml::") == 0 && colon != std::string::npos) first = first.substr(colon + 2);
    return "malformed TOML: " + first;
}

// The line of the first byte that is not UTF-8 (0 when all is), and that byte.
std::size_t FirstBadUtf8(const std::string& text, unsigned* byte) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        std::size_t more = 0;
        std::uint32_t code = c;
        std::uint32_t least = 0;
        // The first byte gives the number of bytes that follow, its own bits of the code, and the
        // smallest code that needs this length. 0x80 to 0xC1 can start no character and end in the
        // last branch; 0xF5 and above slip into the 0xE0 branch and are refused after it.
        if (c >= 0xF0 && c <= 0xF4) more = 3, code = c & 0x07u, least = 0x10000;
        else if (c >= 0xE0) more = 2, code = c & 0x0Fu, least = 0x800;
        else if (c >= 0xC2 && c <= 0xDF) more = 1, code = c & 0x1Fu, least = 0x80;
        else if (c >= 0x80) {
            *byte = c;
            return line;
        }
        if (c >= 0xF5) {
            *byte = c;
            return line;
        }
        // Past the end of the text n is 0, which is no following byte, so a character cut off at
        // the end is refused too. The byte reported is the first of the character, not the one
        // that broke it.
        for (std::size_t k = 1; k <= more; ++k) {
            const auto n = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
            if ((n & 0xC0u) != 0x80u) {
                *byte = c;
                return line;
            }
            code = (code << 6) | (n & 0x3Fu);
        }
        // Refuses codes written longer than needed, codes above the last one, and surrogates: E0
        // 80 80 gives 0, less than 0x800, and ED A0 80 gives 0xD800. C3 A9 gives (3 << 6) | 0x29 =
        // 0xE9 and passes.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *byte = c;
            return line;
        }
        i += more + 1;
    }
    return 0;
}

// The line where the text first nests deeper than kMaxNesting (0 when it
// never does), outside strings and comments: brackets and braces, and the
// parts of a dotted key (a.b.c), which toml11 also reads one level each. A
// dot between digits belongs to a number, the first one of a run of digits
// and dots at least.
std::size_t TooDeep(const std::string& text) {
    std::size_t line = 1, depth = 0, keyParts = 0, numberDots = 0;
    char before = '\n';  // the last character outside strings and blanks
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Blanks leave before untouched, so a dot with blanks around it is still judged by its
        // neighbours.
        if (c == ' ' || c == '\t' || c == '\r') continue;
        if (c == '\n') {
            ++line;
        } else if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            // The loop above stops in front of the line break, which the next turn then counts.
            continue;
        } else if (c == '"' || c == '\'') {
            const bool multi = text.compare(i, 3, std::string(3, c)) == 0;
            i += multi ? 3 : 1;
            for (; i < text.size(); ++i) {
                if (text[i] == '\n') ++line;
                // A backslash escapes in double quotes alone; in single quotes it is an ordinary
                // character. The escaped character is skipped, so \" does not end the string, and
                // an escaped line break has to be counted here.
                if (c == '"' && text[i] == '\\') {
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++line;
                    ++i;
                } else if (text[i] == c && (!multi || text.compare(i, 3, std::string(3, c)) == 0)) {
                    // A closing run of more than three quotes ends with its last three.
                    if (multi) {
                        while (i + 3 < text.size() && text[i + 3] == c) ++i;
                        // Leaves i on the last closing quote, and the outer loop steps past it.
                        // With five quotes at 0 to 4, the while moves i from 0 to 2 and this to 4.
                        i += 2;
                    }
                    break;
                }
                // An unclosed string of one line ends with that line, so the brackets after it are
                // still counted; the missing quote is left for the parser to report.
                if (!multi && text[i] == '\n') break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return line;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket too many leaves depth at 0, where a subtraction would wrap round;
            // it falls through to the parser.
            --depth;
        } else if (c == '.') {
            std::size_t next = i + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
            const bool numeric = isDigit(before) && next < text.size() && isDigit(text[next]);
            // In 1.5 the dot is free. In 1.2.3 the first is free and the second counts as part of
            // a key.
            if (!numeric || ++numberDots > 1) {
                // Here >= and not >, because dots are one fewer than parts: kMaxNesting - 1 dots
                // make a key of kMaxNesting parts, which is still allowed.
                if (++keyParts >= kMaxNesting) return line;
            }
        }
        // Any of these ends a key, so the next one counts its parts from zero. depth is kept
        // across line breaks, since arrays run over several lines.
        if (c == '=' || c == ',' || c == '[' || c == '{' || c == ']' || c == '}' || c == '\n') keyParts = 0;
        if (c != '.' && !isDigit(c)) numberDots = 0;
        before = c;
    }
    return 0;
}

Scenario Read(const Toml& root, const std::string& file);

// Top-level keys other than the kinds of form, each with its reader: the one
// place a scenario's sections are told apart.
using SectionReader = void (*)(const Toml& value, const std::string& file, Scenario* s);

void ReadAbout(const Toml& value, const std::string& file, Scenario* s) {
    if (!value.is_string()) throw InputError(file, LineOf(value), "'about' must be a text");
    s->about = value.as_string().str;
}

// A plain array such as call = [1] passes the first test and is refused by the second, inside the
// loop.
void ReadCalls(const Toml& value, const std::string& file, Scenario* s) {
    if (!value.is_array()) throw InputError(file, LineOf(value), "calls are written as [[call]] tables");
    for (const Toml& call : value.as_array()) {
        if (!call.is_table()) throw InputError(file, LineOf(call), "calls are written as [[call]] tables");
        CallSpec c;
        c.line = LineOf(call);
        for (const auto& [field, v] : call.as_table()) {
            if (field == "do" && v.is_string()) {
                c.text = v.as_string().str;
                // From here the call carries the line of its do text instead of that of its table,
                // so reports point to the text itself. A call without do keeps the table's line
                // for the error.
                c.line = LineOf(v);
            } else if (field == "expect") {
                // Kept as raw TOML: which type is right depends on the function, and that is not
                // looked up here.
                c.expect = v;
            } else if (field == "expect_fields") {
                if (!v.is_table())
                    throw InputError(file, LineOf(v), "expect_fields is a table: { \"Form.field\" = value, ... }");
                // "Sparks.magicka_cost" has to be a quoted key to arrive here whole; without
                // quotes TOML makes a table Sparks with a field in it.
                for (const auto& [key, expected] : v.as_table()) c.expectFields.push_back({key, expected});
            } else if (field == "do") {
                throw InputError(file, LineOf(v), "'do' must be a text such as \"GetSpellType(Sparks)\"");
            } else {
                throw InputError(file, LineOf(v),
                                 "unknown field '" + field + "' in a call (a call has do, expect and expect_fields)");
            }
        }
        if (c.text.empty()) throw InputError(file, c.line, "a call needs do = \"Function(arguments)\"");
        // In the order written: toml11's tables keep none.
        std::stable_sort(c.expectFields.begin(), c.expectFields.end(), [](const auto& a, const auto& b) {
            // The column is compared as well, because an inline table holds several fields on one
            // line.
            const toml::source_location x = a.value.location(), y = b.value.location();
            return std::pair(x.line(), x.column()) < std::pair(y.line(), y.column());
        });
        s->calls.push_back(std::move(c));
    }
}

// Checks the form's name but leaves its fields as raw TOML. A quoted key such as "My Spell" is
// valid TOML, yet it is refused here, as is None in any case.
void ReadForms(const std::string& kind, const Toml& value, const std::string& file, Scenario* s) {
    if (!value.is_table()) throw InputError(file, LineOf(value), "forms are written as [" + kind + ".Name] tables");
    for (const auto& [name, fields] : value.as_table()) {
        if (!fields.is_table())
            throw InputError(file, LineOf(fields), "form " + name + " must be a table: [" + kind + "." + name + "]");
        FormSpec f{kind, name, LineOf(fields), fields};
        if (!IsName(name) || Lower(name) == "none")
            throw InputError(file, f.line, "'" + name + "' cannot name a form (letters, digits and _, not None)");
        s->forms.push_back(std::move(f));
    }
}

Scenario Read(const Toml& root, const std::string& file) {
    static const std::map<std::string, SectionReader> sections{{"about", ReadAbout}, {"call", ReadCalls}};
    Scenario s;
    s.file = file;
    if (!root.is_table()) throw InputError(file, 0, "a scenario is a TOML table");
    for (const auto& [key, value] : root.as_table()) {
        if (IsScriptKey(key)) continue;  // read by script_runs.cpp
        if (const auto section = sections.find(key); section != sections.end()) {
            section->second(value, file, &s);
        } else if (FindKind(key)) {
            ReadForms(key, value, file, &s);
        } else {
            throw InputError(file, LineOf(value),
                             "unknown kind of form '" + key + "' (the kinds are " + text::Joined(KindNames()) + ")");
        }
    }
    // Tables come back unordered: the file's order is the order of lines.
    std::stable_sort(s.forms.begin(), s.forms.end(), [](const FormSpec& a, const FormSpec& b) { return a.line < b.line; });
    std::stable_sort(s.calls.begin(), s.calls.end(), [](const CallSpec& a, const CallSpec& b) { return a.line < b.line; });
    // Names are compared across kinds: [spell.Sparks] and [light.sparks] collide. The map points
    // into s.forms, which must not grow or be sorted again after this.
    std::map<std::string, const FormSpec*> byName;  // lower case: script names ignore case
    for (const FormSpec& f : s.forms) {
        // emplace leaves an existing entry alone, so it is the first declaration; the forms are
        // sorted by line already, so that is the earlier one in the file.
        auto [it, fresh] = byName.emplace(Lower(f.name), &f);
        if (!fresh)
            throw InputError(file, f.line, "duplicate form name '" + f.name + "' (first declared as " + it->second->kind +
                                               " on line " + std::to_string(it->second->line) + ")");
    }
    return s;
}

// "file:line: what", or "file: what" without a line.
std::string Located(const std::string& file, std::size_t line, const std::string& what) {
    std::string out = file;
    if (line) out.append(":").append(std::to_string(line));
    return out.append(": ").append(what);
}

}  // namespace

InputError::InputError(const std::string& file, std::size_t line, const std::string& what)
    : std::runtime_error(Located(file, line, what)) {}

std::size_t LineOf(const Toml& value) {
    const toml::source_location where = value.location();
    return where.line();
}

Scenario ReadScenarioText(const std::string& text, const std::string& name) {
    unsigned byte = 0;
    if (const std::size_t line = FirstBadUtf8(text, &byte)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        throw InputError(name, line, std::string("not UTF-8 (a byte ") + hex + " that starts no character); a scenario is UTF-8 text");
    }
    // Has to come before toml::parse, which descends one level for each nesting: the limit stops a
    // text that could exhaust the stack before the parser sees it.
    if (const std::size_t line = TooDeep(text))
        throw InputError(name, line,
                         "arrays, tables and dotted keys nested more than " + std::to_string(kMaxNesting) + " deep");
    std::istringstream in(text);
    Toml root;
    try {
        root = toml::parse(in, name);
    } catch (const toml::syntax_error& e) {
        throw InputError(name, e.location().line(), SyntaxMessage(e.what()));
    } catch (const toml::exception& e) {
        throw InputError(name, e.location().line(), SyntaxMessage(e.what()));
    }
    return Read(root, name);
}

Scenario ReadScenarioFile(const std::string& path) {
    // The calls with an error_code do not throw. A filesystem_error would pass the handlers for
    // InputError and end as an internal error instead of bad input.
    std::error_code error;
    const fs::path p = PathOf(path);
    const fs::file_status status = fs::status(p, error);
    if (error || !fs::exists(status)) throw InputError(path, 0, "cannot open the scenario file (there is none)");
    if (fs::is_directory(status)) throw InputError(path, 0, "is a folder, not a scenario file (run takes a folder)");
    // Tested before the file is opened, since reading from a pipe or device might wait without end
    // or never finish.
    if (!fs::is_regular_file(status)) throw InputError(path, 0, "is not a regular file (a device or a pipe), not a scenario file");
    const std::uintmax_t size = fs::file_size(p, error);
    if (error) throw InputError(path, 0, "cannot open the scenario file (" + error.message() + ")");
    if (size > kMaxScenarioBytes)
        throw InputError(path, 0, "is " + std::to_string(size) + " bytes, more than a scenario may be (" +
                                      std::to_string(kMaxScenarioBytes) + ")");
    // Binary, so that the bytes arrive as stored; in text mode Windows would change line ends and
    // could stop at a control character.
    std::ifstream in(p, std::ios::binary);
    if (!in) throw InputError(path, 0, "cannot open the scenario file");
    std::ostringstream text;
    text << in.rdbuf();
    return ReadScenarioText(text.str(), path);
}

std::vector<std::string> ScenarioPaths(const std::vector<std::string>& written) {
    std::vector<std::string> out;
    for (const std::string& w : written) {
        std::error_code error;
        // What is not a folder goes through as written, even if it does not exist:
        // ReadScenarioFile reports it later, as the failure of that one file. A bad folder throws
        // here, before the plugin starts.
        if (!fs::is_directory(PathOf(w), error)) {
            out.push_back(w);
            continue;
        }
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(PathOf(w), error))
            if (e.path().extension() == ".toml" && e.is_regular_file(error)) found.push_back(Utf8Of(e.path()));
        if (error) throw InputError(w, 0, "cannot read the folder (" + error.message() + ")");
        // Without this a run over an empty folder would do nothing and still end with status 0.
        if (found.empty()) throw InputError(w, 0, "is a folder without .toml files");
        // A directory is listed in no fixed order, so the names are sorted as text: "01-a" before
        // "02-b", but "10-a" before "2-b". Each folder's files stay at its place on the command
        // line.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace simulator

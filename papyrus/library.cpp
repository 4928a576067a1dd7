// Import folders are listed once when the run starts; a script's
// declarations are read the first time a compile asks for them.
#include "library.h"

#include <fstream>
#include <sstream>

#include "parser.h"

namespace pex {

namespace fs = std::filesystem;

std::vector<UserFlagDef> DefaultUserFlags() {
    return {{"hidden", 0, kFlagScript | kFlagProperty}, {"conditional", 1, kFlagScript | kFlagVariable}};
}

namespace {

// Binary mode keeps line breaks as they are in the file. The UTF-8 byte order mark is dropped, as
// the lexer would report it as an unexpected character. An empty file is read as empty text and
// counts as success; on failure text is left alone.
bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
}

}  // namespace

// Splits the file into words first, then reads entries of the form: Flag name index, with an
// optional list of scopes in braces. It stops at the first fault. The caller's flags stay
// untouched until the splitting has succeeded, but a fault after that leaves them with the entries
// read so far.
bool ReadFlagsFile(const fs::path& path, std::vector<UserFlagDef>& flags, std::string& error) {
    std::string text;
    if (!ReadText(path, text)) {
        error = path.string() + "(0,0): Unable to find flags file: " + path.filename().string();
        return false;
    }
    // Words and braces, comments dropped, each with its place.
    struct Word {
        std::string text;
        int line, column;
    };
    std::vector<Word> words;
    int line = 1, column = 1;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        auto step = [&] {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            ++i;
        };
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') step();
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const int l = line, col = column;
            step();
            step();
            while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) step();
            if (i >= text.size()) {
                error = path.string() + "(" + std::to_string(l) + "," + std::to_string(col) + "): unterminated comment";
                return false;
            }
            step();
            step();
        } else if (c == '{' || c == '}') {
            words.push_back({std::string(1, c), line, column});
            step();
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            step();
        } else {
            Word w{"", line, column};
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '{' &&
                   text[i] != '}' && text[i] != '/')
                w.text += text[i], step();
            // A '/' that starts no comment stops the loop above at once. Taking it here as a word
            // of its own keeps the outer loop moving.
            if (w.text.empty()) w.text = text[i], step();
            words.push_back(w);
        }
    }
    flags.clear();
    auto fail = [&](const Word& w, const std::string& message) {
        error = path.string() + "(" + std::to_string(w.line) + "," + std::to_string(w.column) + "): " + message;
        return false;
    };
    for (std::size_t k = 0; k < words.size();) {
        if (Lower(words[k].text) != "flag") return fail(words[k], "expected 'Flag', found '" + words[k].text + "'");
        if (k + 2 >= words.size()) return fail(words[k], "expected a flag's name and index");
        UserFlagDef def;
        def.name = Lower(words[k + 1].text);
        const std::string& index = words[k + 2].text;
        // Length and digits are checked before std::stoi runs, so it cannot throw; "07" is
        // accepted as 7 and "32" is refused.
        if (index.empty() || index.size() > 2 || index.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(index) > 31)
            return fail(words[k + 2], "a flag's index is a number from 0 to 31, found '" + index + "'");
        def.bit = static_cast<unsigned>(std::stoi(index));
        for (const UserFlagDef& f : flags) {
            if (f.name == def.name) return fail(words[k + 1], "the flag '" + words[k + 1].text + "' is defined twice");
            if (f.bit == def.bit) return fail(words[k + 2], "two flags share the index " + index);
        }
        k += 3;
        if (k < words.size() && words[k].text == "{") {
            // Braces replace the default scopes, so "{ }" allows the flag nowhere, while an entry
            // without braces keeps what UserFlagDef starts with.
            def.scopes = 0;
            for (++k; k < words.size() && words[k].text != "}"; ++k) {
                const std::string s = Lower(words[k].text);
                if (s == "script") def.scopes |= kFlagScript;
                else if (s == "property") def.scopes |= kFlagProperty;
                else if (s == "variable") def.scopes |= kFlagVariable;
                else if (s == "function") def.scopes |= kFlagFunction;
                else return fail(words[k], "expected Script, Property, Variable or Function, found '" + words[k].text + "'");
            }
            // The end was reached inside the braces, so the message points at the last word there
            // is.
            if (k >= words.size()) return fail(words.back(), "expected '}'");
            ++k;
        }
        flags.push_back(def);
    }
    return true;
}

Library::Library(std::vector<fs::path> folders) : folders_(std::move(folders)) {
    for (const fs::path& folder : folders_) {
        std::error_code ec;
        // Subfolders are not searched. A folder that cannot be opened or read on sets ec, which
        // ends its listing without a message.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (Lower(p.extension().string()) != ".psc") continue;
            std::error_code fileEc;
            if (!fs::is_regular_file(p, fileEc)) continue;
            // emplace keeps an entry that is already there, so when two folders hold a script of
            // the same name, the folder given first wins.
            files_.emplace(Lower(p.stem().string()), p);
        }
    }
}

// Gives null only when no import folder has the script. A file that cannot be read still gets an
// entry, with a diagnostic at 0,0, and is not tried again. The pointer stays good as more scripts
// are added, since each Entry is held by its own unique_ptr.
const Library::Entry* Library::Find(const std::string& name) {
    const std::string key = Lower(name);
    const auto file = files_.find(key);
    if (file == files_.end()) return nullptr;
    // The lock is held through reading and parsing, so two threads asking for one script parse it
    // once. Other callers wait meanwhile, and nothing called below may come back into Find. The
    // search in files_ needs no lock, as it is filled in the constructor.
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = entries_[key];
    if (!slot) {
        slot = std::make_unique<Entry>();
        slot->path = file->second;
        std::string text;
        if (!ReadText(file->second, text)) {
            slot->diagnostics.push_back({{0, 0}, "cannot be read"});
        } else {
            slot->decl = ParseSource(text, slot->diagnostics, true);
        }
        slot->loaded = true;
    }
    return slot.get();
}

// Counts scripts that were asked for and found, each once, including any that could not be read;
// names Find did not know add nothing.
std::size_t Library::Parsed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace pex

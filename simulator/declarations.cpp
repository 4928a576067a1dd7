// Reads function declarations and doc comments from the script source.

#include "simulator/declarations.h"

#include <algorithm>
#include <regex>

#include "script_source.h"  // generated from scripts/VelkoToolsPluginScript.psc

namespace velko_host {

namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The lines of a comment block without their common indentation and without
// blank lines at either end.
std::string Unindent(std::vector<std::string> lines) {
    for (std::string& l : lines) l.erase(l.find_last_not_of(" \t") + 1);
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t indent = std::string::npos;
    for (const std::string& l : lines)
        if (!l.empty()) indent = std::min(indent, l.find_first_not_of(" \t"));
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + (l.empty() ? l : l.substr(indent));
    return out;
}

}  // namespace

std::vector<Declaration> ParseDeclarations(std::string_view source) {
    static const std::regex function(R"(^\s*((\w+(\[\])?\s+)?function\s+(\w+)\s*\([^)]*\))\s*(.*)$)",
                                     std::regex::icase);
    static const std::regex globalNative(R"(\bglobal\b.*\bnative\b|\bnative\b.*\bglobal\b)", std::regex::icase);
    const std::vector<std::string> lines = Lines(source);
    std::vector<Declaration> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, function) || !std::regex_search(m[5].str(), globalNative)) continue;
        Declaration d;
        d.name = m[4].str();
        d.text = m[1].str();
        // The comment starts on the next line that is not blank.
        std::size_t j = i + 1;
        while (j < lines.size() && Trim(lines[j]).empty()) ++j;
        if (j < lines.size() && Trim(lines[j]).front() == '{') {
            std::vector<std::string> block;
            std::string first = lines[j].substr(lines[j].find('{') + 1);
            for (std::string line = first;; line = lines[j]) {
                const std::size_t close = line.find('}');
                block.push_back(close == std::string::npos ? line : line.substr(0, close));
                if (close != std::string::npos || ++j >= lines.size()) break;
            }
            // The first line's text follows the brace; it sets no indentation.
            std::string head = Trim(block.front());
            block.erase(block.begin());
            std::string rest = Unindent(block);
            d.doc = head.empty() ? rest : rest.empty() ? head : head + "\n" + rest;
            i = j;
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::string_view ScriptSource() { return kScriptSource; }

}  // namespace velko_host

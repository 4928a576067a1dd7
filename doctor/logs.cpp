// The plugin's log lines, as plugin/ writes them, and the script log scan.
#include "doctor/logs.h"

#include <algorithm>
#include <cctype>

#include "plugin/identity.h"
#include "text/text.h"

namespace doctor {

namespace {

// The lines the plugin writes at start-up (plugin/entry.cpp).
const std::string kLoadedLine = std::string(kPluginName) + " is loaded";
constexpr char kRegisteredLine[] = "Register Succeeded";
constexpr char kEditorLine[] = "loaded in editor, marking as incompatible";
constexpr char kRuntimePrefix[] = "unsupported runtime version ";

using text::Lower;

// Carriage returns are dropped wherever they stand, so CRLF and LF logs give the same lines. Blank
// lines inside the text are kept, and a last line without a line end still counts: "a\r\n\r\nb"
// gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

PluginLogReading ReadPluginLog(const std::string& text) {
    using Outcome = PluginLogReading::Outcome;
    PluginLogReading r;
    r.lines = SplitLines(text);
    const auto has = [&](const std::string& want) { return std::find(r.lines.begin(), r.lines.end(), want) != r.lines.end(); };
    // Text made only of carriage returns also yields no lines; it is Unknown rather than Empty,
    // because something was written.
    if (r.lines.empty()) {
        r.outcome = text.empty() ? Outcome::Empty : Outcome::Unknown;
        return r;
    }
    // The first line must equal the plugin's name exactly; otherwise the outcome keeps its
    // default, Unknown.
    if (r.lines[0] != kPluginName) return r;
    for (const std::string& line : r.lines) {
        if (line.rfind(kRuntimePrefix, 0) == 0) {
            r.outcome = Outcome::RefusedRuntime;
            // sizeof counts the terminating zero of the array, so one less is the prefix's length
            // and the rest of the line is the version word.
            r.runtimeWord = line.substr(sizeof kRuntimePrefix - 1);
            return r;
        }
    }
    // Refusals are tested before acceptance, so a log holding both kinds of line reads as refused.
    // A name line followed only by lines not known here stays Unknown.
    if (has(kEditorLine)) r.outcome = Outcome::RefusedEditor;
    else if (has(kLoadedLine)) r.outcome = has(kRegisteredLine) ? Outcome::Loaded : Outcome::LoadedUnregistered;
    else if (r.lines.size() == 1) r.outcome = Outcome::QueriedOnly;
    return r;
}

LineScan ScanLines(const InputFile& file, const std::string& needle, std::size_t keep, std::size_t width) {
    LineScan scan;
    const auto same = [](char a, char b) { return Lower(a) == Lower(b); };
    // The current line's start (up to `width` bytes), whether it matched, and
    // its last bytes, for a match that spans two pieces of the file.
    std::string head;
    std::string carry;
    bool matched = false;
    const auto endLine = [&] {
        if (matched) {
            ++scan.matched;
            const std::string error = "error";
            if (std::search(head.begin(), head.end(), error.begin(), error.end(), same) != head.end()) ++scan.errors;
            if (scan.lines.size() < keep) scan.lines.push_back(head);
        }
        head.clear();
        carry.clear();
        matched = false;
    };
    // A segment of the current line: bytes up to a line end or a piece's end.
    const auto addSegment = [&](const char* begin, const char* end) {
        for (const char* c = begin; c != end && head.size() < width; ++c)
            if (*c != '\r') head += *c;
        if (matched) return;
        std::string window = carry;
        window.append(begin, end);
        matched = std::search(window.begin(), window.end(), needle.begin(), needle.end(), same) != window.end();
        // Keeps one byte less than the needle: enough to complete a match in the next segment, too
        // little to be a match alone. With a 4-byte needle and a 10-byte window, 7 bytes go and 3
        // stay. A window shorter than the needle is kept whole.
        if (window.size() >= needle.size()) window.erase(0, window.size() - (needle.size() - 1));
        carry = window;
    };
    constexpr std::size_t kPiece = 1 << 20;
    for (std::uint64_t at = 0; at < file.Size(); at += kPiece) {
        const std::vector<std::uint8_t> piece = file.Read(at, kPiece);
        if (piece.empty()) break;
        const char* c = reinterpret_cast<const char*>(piece.data());
        const char* const end = c + piece.size();
        while (c != end) {
            const char* newline = std::find(c, end, '\n');
            addSegment(c, newline);
            // No line end in the rest of this piece: the line stays open, and the next piece adds
            // to the same head and carry.
            if (newline == end) break;
            endLine();
            c = newline + 1;
        }
    }
    // A last line without a line end has not been closed by the loop, so it is counted here.
    if (!head.empty() || matched) endLine();
    return scan;
}

}  // namespace doctor

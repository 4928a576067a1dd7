// Writing the findings for players and for tools.
#include "doctor/report.h"

#include <cstdio>

#include "plugin_version.h"

namespace doctor {

namespace {

// Both reports use these words, so changing one changes the JSON that tools read. In the text
// report a word must fit its 12-character column, or resize cuts it.
const char* StatusWord(Status s) {
    switch (s) {
        case Status::Ok: return "ok";
        case Status::Problem: return "problem";
        case Status::CannotTell: return "cannot tell";
    }
    return "?";
}

int Count(const Report& report, Status status) {
    int n = 0;
    for (const Finding& f : report.findings) n += f.status == status;
    return n;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// Checks that cannot tell are not counted, so they alone leave the program's exit status at 0.
int ProblemCount(const Report& report) { return Count(report, Status::Problem); }

std::string ReportText(const Report& report) {
    std::string out = "velko-doctor " VELKO_PLUGIN_VERSION_TEXT ", the check-up of VelkoToolsPluginScript " VELKO_PLUGIN_VERSION_TEXT "\n";
    if (!report.gameFolder.empty()) out += "game folder: " + report.gameFolder + " (" + report.foundFrom + ")\n";
    out += "\n";
    // The 12-character status column and the space after it, so that quotes and advice line up
    // under the title.
    const std::string indent(13, ' ');
    for (const Finding& f : report.findings) {
        std::string status = StatusWord(f.status);
        status.resize(12, ' ');
        out += status + " " + f.title + ": " + f.text + "\n";
        for (const std::string& q : f.quotes) out += indent + "| " + q + "\n";
        if (!f.advice.empty() && f.status != Status::Ok) out += indent + "what to do: " + f.advice + "\n";
    }
    const int problems = ProblemCount(report);
    const int unknown = Count(report, Status::CannotTell);
    out += "\n";
    // Checks that could not tell rule out the all-clear even without a problem. With two problems
    // and one such check the last line starts "2 problems found, and 1 check could not tell".
    if (problems == 0 && unknown == 0) {
        out += "Nothing is wrong: the plugin is installed as it should be.\n";
    } else if (problems == 0) {
        out += "No problem found; " + Plural(unknown, "check", "checks") + " could not tell (see \"what to do\").\n";
    } else {
        out += Plural(problems, "problem", "problems") + " found" +
               (unknown ? ", and " + Plural(unknown, "check", "checks") + " could not tell" : std::string()) +
               ": see \"what to do\" under each.\n";
    }
    return out;
}

std::string ReportJson(const Report& report) {
    std::string out = "{\n  \"program\": \"velko-doctor\",\n  \"version\": \"" VELKO_PLUGIN_VERSION_TEXT "\",\n";
    out += "  \"game_folder\": " + (report.gameFolder.empty() ? std::string("null") : JsonString(report.gameFolder)) + ",\n";
    out += "  \"checks\": [";
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        const Finding& f = report.findings[i];
        // The comma goes before each finding but the first, so none trails; with no findings the
        // array is simply empty.
        out += i ? ",\n    {" : "\n    {";
        out += "\"id\": " + JsonString(f.id) + ", \"status\": " + JsonString(StatusWord(f.status)) +
               ", \"text\": " + JsonString(f.text);
        // "advice" and "quotes" are left out when there is nothing to give, so a reader of the
        // JSON must treat both keys as optional.
        if (f.status != Status::Ok && !f.advice.empty()) out += ", \"advice\": " + JsonString(f.advice);
        if (!f.quotes.empty()) {
            out += ", \"quotes\": [";
            for (std::size_t q = 0; q < f.quotes.size(); ++q) out += (q ? ", " : "") + JsonString(f.quotes[q]);
            out += "]";
        }
        out += "}";
    }
    // The same rule as wmain's return value; the two must change together.
    const int problems = ProblemCount(report);
    out += "\n  ],\n  \"problems\": " + std::to_string(problems) +
           ",\n  \"cannot_tell\": " + std::to_string(Count(report, Status::CannotTell)) +
           ",\n  \"exit_status\": " + std::to_string(problems ? 1 : 0) + "\n}\n";
    return out;
}

}  // namespace doctor

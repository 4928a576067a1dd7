#pragma once
// One line per check, as text for players or as JSON for tools.

#include <string>
#include <vector>

namespace doctor {

enum class Status { Ok, Problem, CannotTell };

struct Finding {
    const char* id = "";     // for tools: "game", "extender", "dll", …
    const char* title = "";  // for players: "game", "script extender", …
    Status status = Status::Ok;
    std::string text;    // what was found
    std::string advice;  // what to do, for a problem or what cannot be told
    std::vector<std::string> quotes;  // lines quoted as they stand in a log
};

struct Report {
    std::string gameFolder;  // empty when none was found
    std::string foundFrom;   // how the game folder was found
    std::vector<Finding> findings;
};

int ProblemCount(const Report& report);
std::string ReportText(const Report& report);
std::string ReportJson(const Report& report);

}  // namespace doctor

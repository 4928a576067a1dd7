// What the files of both systems share.
#include "files.h"

namespace pex {

// Scans one folder, without descending into subfolders, for entries whose names match but for
// ASCII letter case.
std::vector<fs::path> FolderEntriesNamed(const fs::path& folder, const std::string& name) {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::vector<fs::path> found;
    std::error_code ec;
    // Through ec, an unreadable folder or a failed step ends the scan without throwing, keeping
    // the matches found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == lower(name)) found.push_back(it->path());
    return found;
}

}  // namespace pex

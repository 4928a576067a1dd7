// The scripts a compile can refer to: the declarations of each script found
// in the import folders, parsed once per run and shared by every file the
// run compiles (from several threads), and the user flags the run knows.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ast.h"

namespace pex {

// Where a user flag may be written.
enum FlagScope : unsigned { kFlagScript = 1, kFlagProperty = 2, kFlagVariable = 4, kFlagFunction = 8, kFlagAnywhere = 15 };

struct UserFlagDef {
    std::string name;  // as the flags file writes it
    unsigned bit = 0;
    unsigned scopes = kFlagAnywhere;
};

// The editor's flags: Hidden 0 { Script Property }, Conditional 1 { Script Variable }.
std::vector<UserFlagDef> DefaultUserFlags();

// Reads a flags file in the editor's format ("Flag Name Index [{ Scopes }]",
// '//' and '/* */' comments). On a fault returns false with error as
// "path(line,column): message".
bool ReadFlagsFile(const std::filesystem::path& path, std::vector<UserFlagDef>& flags, std::string& error);

class Library {
public:
    // The folders are searched in order; a script's file is <Name>.psc,
    // letter case aside.
    explicit Library(std::vector<std::filesystem::path> folders);

    struct Entry {
        std::filesystem::path path;
        ScriptDecl decl;          // declarations only: bodies are not read
        Diagnostics diagnostics;  // the file's own faults, if any
        bool loaded = false;
    };

    // The declarations of the script named name, or nullptr when no folder
    // holds it. Parsed at the first request of the run.
    const Entry* Find(const std::string& name);

    const std::vector<std::filesystem::path>& Folders() const { return folders_; }

    // How many scripts' declarations the run has read so far.
    std::size_t Parsed();

private:
    std::vector<std::filesystem::path> folders_;
    std::map<std::string, std::filesystem::path> files_;  // lower-case script name -> first file found
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace pex

// The DLL holds its log open while loaded and closes it when it unloads: a
// log left open after the game unloads the DLL stays locked against a player
// who moves or deletes it, and a new load cannot start it afresh.

#include <gtest/gtest.h>

#include <windows.h>

#include "testhost/plugin.h"

namespace {

constexpr char kLog[] = "VelkoToolsPluginScript.log";

// True when the file can be opened with no sharing: no other handle holds it.
bool OpenedNowhereElse() {
    const HANDLE h = CreateFileA(kLog, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

TEST(LogAtUnload, TheLogIsOpenWhileLoadedAndClosedAfter) {
    ASSERT_TRUE(testhost::ReloadPlugin());
    EXPECT_FALSE(OpenedNowhereElse()) << "the loaded DLL does not hold its log";
    ASSERT_TRUE(testhost::UnloadPlugin());
    EXPECT_TRUE(OpenedNowhereElse()) << "the unloaded DLL left its log open (error " << GetLastError() << ")";
}

}  // namespace

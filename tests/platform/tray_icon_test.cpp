#include "platform/tray_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui_thread.h"

namespace kivo {
namespace {

// With no tray on the bus the indicator soon shows a stand-in icon, which looks for the icon's folder
// among the icon theme's and reads past the end of that list when it is missing: the folder is there
// from the moment the icon is made, before the loop runs anything.
TEST(TrayIcon, ItsIconFolderIsAmongTheThemesBeforeAnyStandInLooks) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a session bus (dbus-run-session)";
    EXPECT_FALSE(iconFolderInTheme());
    {
        TrayIcon first(
            "Kivo", {{1, "Open Kivo"}}, [](int) {}, [](bool) {});
        EXPECT_TRUE(iconFolderInTheme());
        pumpUi(300, [] { return false; });
    }
    TrayIcon again(
        "Kivo", {{1, "Open Kivo"}}, [](int) {}, [](bool) {});
    pumpUi(300, [] { return false; });
    EXPECT_TRUE(iconFolderInTheme());
}

}  // namespace
}  // namespace kivo

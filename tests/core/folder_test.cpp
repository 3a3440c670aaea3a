/*
 * Checks how a folder's flags and name decide whether it is virtual and whether it can be
 * selected.
 */
#include "core/folder.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Folder, TellsVirtualAndUnselectableFolders) {
    struct Case {
        std::string name;
        // Flags match in any mix of case, as "\\flagged" and "\\NOSELECT" show. With no flags the
        // name alone decides, so "[Gmail]/All Mail" is virtual while "[gmail]/all mail" is not.
        std::vector<std::string> flags;
        bool isVirtual, noSelect;
    } cases[] = {
        {"INBOX", {"\\HasNoChildren"}, false, false},
        {"All", {"\\All"}, true, false},
        {"Starred", {"\\flagged"}, true, false},
        {"Important", {"\\Important"}, true, false},
        {"[Gmail]/All Mail", {}, true, false},
        {"[Google Mail]/All Mail", {}, true, false},
        {"[Gmail]/Starred", {}, true, false},
        {"[Gmail]/Important", {}, true, false},
        {"[gmail]/all mail", {}, false, false},  // the names are compared exactly
        {"[Gmail]", {"\\NOSELECT", "\\HasChildren"}, false, true},
        {"Gone", {"\\NonExistent"}, false, true},
    };
    for (const auto& c : cases) {
        Folder folder{c.name, c.name, "/", c.flags};
        EXPECT_EQ(folder.isVirtual(), c.isVirtual) << c.name;
        EXPECT_EQ(folder.noSelect(), c.noSelect) << c.name;
    }
}

}  // namespace
}  // namespace kivo

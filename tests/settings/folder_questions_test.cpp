// What the main window asks before deleting or emptying a folder.

#include "settings/folder_questions.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// Compares the complete text of both questions, so a changed word, plural or blank line fails
// here. When deleting, a count of zero drops its own sentence, while the warning that it can't be
// undone stays in each case.
TEST(FolderQuestions, DeletingNamesSubfoldersMessagesAndRules) {
    struct Case {
        bool subfolders;
        int64_t messages, rules;
        const char* text;
    };
    const Case cases[] = {
        {false, 0, 0, "Delete the folder \"Work\"?\n\nThis can't be undone."},
        {false, 1, 2,
         "Delete the folder \"Work\"?\n\n1 message in it is deleted from the server too. This can't be "
         "undone.\n\n2 rules move mail into it; they'll stop moving."},
        {true, 3, 1,
         "Delete the folder \"Work\" and its subfolders?\n\n3 messages in it are deleted from the server "
         "too. "
         "This can't be undone.\n\n1 rule moves mail into it; they'll stop moving."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deleteFolderQuestion("Work", c.subfolders, c.messages, c.rules), c.text);
}

// Three wordings depend on the count: 0 says "everything" instead of a number, 1 takes the
// singular without "all", and 12 gives "all 12 messages".
TEST(FolderQuestions, EmptyingCountsNaturally) {
    EXPECT_EQ(emptyFolderQuestion("Trash", 0),
              "Permanently delete everything in Trash?\n\nThis can't be undone.");
    EXPECT_EQ(emptyFolderQuestion("Trash", 1),
              "Permanently delete 1 message in Trash?\n\nThis can't be undone.");
    EXPECT_EQ(emptyFolderQuestion("Spam", 12),
              "Permanently delete all 12 messages in Spam?\n\nThis can't be undone.");
}

}  // namespace
}  // namespace kivo

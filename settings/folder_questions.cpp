/*
 * Two functions build the confirmation texts from their arguments alone, wording them by the
 * counts they are given.
 */
#include "settings/folder_questions.h"

namespace kivo {

std::string deleteFolderQuestion(const std::string& label, bool hasSubfolders, int64_t messages,
                                 int64_t rules) {
    std::string text = "Delete the folder \"" + label + "\"";
    if (hasSubfolders) text += " and its subfolders";
    text += "?\n\n";
    // A count of zero or less leaves this sentence out. It ends in a space because the closing
    // sentence follows on the same line.
    if (messages > 0)
        text += std::to_string(messages) + (messages == 1 ? " message in it is" : " messages in it are") +
                " deleted from the server too. ";
    text += "This can't be undone.";
    if (rules > 0)
        text += "\n\n" + std::to_string(rules) + (rules == 1 ? " rule moves" : " rules move") +
                " mail into it; they'll stop moving.";
    return text;
}

std::string emptyFolderQuestion(const std::string& label, int64_t messages) {
    // 1 gives "1 message" and 12 gives "all 12 messages"; zero falls through to the last case.
    const std::string what = messages == 1  ? "1 message"
                             : messages > 0 ? "all " + std::to_string(messages) + " messages"
                                            : "everything";
    return "Permanently delete " + what + " in " + label + "?\n\nThis can't be undone.";
}

}  // namespace kivo

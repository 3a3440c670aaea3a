/*
 * Checks how an IMAP BODYSTRUCTURE value is judged to have attachments. Each structure is put
 * together from fixed part strings and multipart, parsed by parseImapValue and then asked with
 * hasAttachment.
 */
#include <gtest/gtest.h>

#include "net/imap_values.h"

namespace kivo {
namespace {

// A text part has a line count after its size (here 12 and 1), which other types lack. Its
// disposition is therefore at index 9, but at index 8 in the image and PDF parts.
const std::string kText =
    "(\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 12 1 NIL NIL NIL NIL)";
const std::string kHtml = "(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 40 2 NIL NIL NIL NIL)";
const std::string kPng = "(\"image\" \"png\" (\"name\" \"a.png\") NIL NIL \"base64\" 900 NIL NIL NIL NIL)";
const std::string kPdfAttached =
    "(\"application\" \"pdf\" NIL NIL NIL \"base64\" 900 NIL (\"ATTACHMENT\" (\"filename\" \"a.pdf\")) NIL "
    "NIL)";
const std::string kPdfPlain = "(\"application\" \"pdf\" NIL NIL NIL \"base64\" 900 NIL NIL NIL NIL)";
const std::string kTextAttached =
    "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1 NIL (\"attachment\" (\"filename\" \"n.txt\")) NIL NIL)";

std::string multipart(const std::string& parts, const std::string& subtype) {
    return "(" + parts + " \"" + subtype + "\" (\"boundary\" \"b\") NIL NIL NIL)";
}

TEST(ImapBodystructure, MarksMessagesWithAttachments) {
    // An attachment disposition counts in any multipart and in any letter case. A part without one
    // counts only inside "mixed" and only if it isn't text, so the same image counts there but not
    // in "alternative". Nested multiparts are searched too.
    struct Case {
        std::string structure;
        bool attached;
    } cases[] = {
        {"NIL", false},
        {"()", false},
        {kText, false},
        {kPdfPlain, false},
        {kPdfAttached, true},
        {multipart(kText + kHtml, "mixed"), false},
        {multipart(kText + kHtml + kPng, "MIXED"), true},
        {multipart(kText + kPng, "alternative"), false},
        {multipart(kText + kTextAttached, "mixed"), true},
        {multipart(kText + kTextAttached, "related"), true},
        {multipart(multipart(kText + kHtml, "alternative") + kPng, "mixed"), true},
        {multipart(multipart(kText + kHtml, "alternative") + kText, "mixed"), false},
        {multipart(multipart(kText + kPng, "mixed"), "signed"), true},
        // Every member a list: no subtype, so not "mixed".
        {"(" + kText + kPng + ")", false},
    };
    for (const auto& c : cases) {
        // The parser returns a list of the values it read, so at(0) is the structure itself.
        EXPECT_EQ(parseImapValue(c.structure).at(0).hasAttachment(), c.attached) << c.structure;
    }
}

TEST(ImapBodystructure, AHostileDepthIsBoundedByTheParser) {
    std::string deep;
    // The lists are never closed. Parsing must still succeed, and the word at the bottom must
    // still be found.
    for (int i = 0; i < 5000; ++i) deep += "(";
    deep += "\"attachment\"";
    const ImapValue value = parseImapValue(deep);
    EXPECT_TRUE(value.at(0).mentionsAttachment());
    EXPECT_TRUE(value.at(0).hasAttachment());
}

}  // namespace
}  // namespace kivo

// The corpus read as the program reads it: every message gives what its maker put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "sync/message.h"
#include "tests/support/mime_corpus.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

using Described = std::vector<std::tuple<std::string, std::string, std::string>>;  // name, type, sha-256

// Each inner list holds two strings, taken as the two members of an address in that order. List
// order is kept, so recipients in a different order count as a difference below.
std::vector<Address> addressesOf(const Json& list) {
    std::vector<Address> out;
    for (const Json& pair : list.items()) out.push_back({pair.at(0).asString(), pair.at(1).asString()});
    return out;
}

TEST(Corpus, MessagesReadAsMade) {
    size_t checked = 0;
    for (const test::CorpusMessage& entry : test::mimeCorpus()) {
        const Json& want = entry.expected;
        // A message with no expectation is skipped before the count goes up, so the check at the
        // end fails if every entry was skipped as well as when there are none.
        if (want.kind == Json::Kind::Null) continue;
        ++checked;
        Message m;
        m.raw = test::readFile(entry.path);
        parseMessage(m);
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(m.subject, want.get("subject").asString());
        EXPECT_EQ(m.from, addressesOf(want.get("from")));
        EXPECT_EQ(m.to, addressesOf(want.get("to")));
        EXPECT_EQ(m.text, want.get("text").asString());
        EXPECT_EQ(m.html, want.get("html").asString());

        Described attachments, expected;
        // The bytes are fetched through the attachment's path in the message and compared as
        // hashes, which keeps a failure report short even for large files.
        for (const Attachment& a : m.attachments)
            attachments.emplace_back(a.name, a.contentType, test::sha256Hex(attachmentData(m, a.path)));
        for (const Json& a : want.get("attachments").items())
            expected.emplace_back(a.get("name").asString(), a.get("type").asString(),
                                  a.get("sha256").asString());
        // Names the maker left out are made up from the path: compare those by type and bytes only.
        for (auto& [name, type, hash] : attachments)
            if (name.starts_with("attachment-")) name.clear();
        // Sorting makes the comparison independent of order while duplicates still count. It has
        // to follow the clearing of made-up names: "attachment-2" sorts after "a.txt", but its
        // cleared form sorts before it, as on the expected side.
        std::sort(attachments.begin(), attachments.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(attachments, expected);

        std::map<std::string, std::string> pictures, expectedPictures;
        for (const auto& [cid, path] : m.inlineImages)
            pictures[cid] = test::sha256Hex(attachmentData(m, path));
        for (const auto& [cid, hash] : want.get("inline").members()) expectedPictures[cid] = hash.asString();
        EXPECT_EQ(pictures, expectedPictures);

        // Empty text has a SHA-256 of its own, 64 hex digits long, so a message without an
        // invitation is compared as an empty string instead of a hash.
        const std::string invitation = want.get("invitation").asString();
        EXPECT_EQ(m.invitation.empty() ? "" : test::sha256Hex(m.invitation), invitation);
    }
    EXPECT_GT(checked, 0u);  // the maker wrote its corpus
}

}  // namespace
}  // namespace kivo

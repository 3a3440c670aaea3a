/*
 * Stands in for the two objects a MsgWindow is built on: the host it asks for mail actions and the
 * owner it tells about closing. Actions change no mail; they end up as short lines of text in
 * `calls`, in the order they came, for a test to compare. Fetching is the exception, since it goes
 * through whatever lanes the test has put in the host.
 */
#pragma once
// A message window on a recording main-window stand-in: the mail actions it asks for are written down,
// and its message comes through real lanes when the test gives it a mailbox.

#include <memory>
#include <string>
#include <vector>

#include "app/msg_window.h"
#include "core/error.h"
#include "sync/account_lanes.h"
#include "tests/ui/reader/reader_fixture.h"

namespace kivo::test {

class RecordingHost : public MessageWindowHost {
public:
    std::vector<std::string> calls;
    std::unique_ptr<AccountLanes> lanes;  // set by tests that fetch
    WindowHandle main = 0;

    Color accountColor(int64_t) const override { return {0.13f, 0.83f, 0.93f, 1}; }
    std::string folderRole(int64_t, const std::string& folder) const override {
        return folder == "Drafts" ? "drafts" : folder == "INBOX" ? "inbox" : "";
    }
    // Gives the same lanes for every account id. Without lanes it throws, which lets a test see a
    // load fail.
    AccountLanes& laneFor(int64_t) override {
        if (!lanes) throw Error("Mailbox not found");
        return *lanes;
    }
    void seenLocally(int64_t, const std::string& folder, uint64_t uid) override {
        calls.push_back("seen " + folder + " " + std::to_string(uid));
    }
    void doFlag(int64_t, const std::string&, const std::vector<uint64_t>& uids, const std::string& flag,
                bool on) override {
        // Only the first uid is written, so {7, 8} logs 7; an empty list throws from at().
        calls.push_back("flag " + flag + (on ? " on " : " off ") + std::to_string(uids.at(0)));
    }
    void doDelete(int64_t, const std::string&, const std::vector<uint64_t>& uids) override {
        calls.push_back("delete " + std::to_string(uids.at(0)));
    }
    void toggleSpam(int64_t, const std::string&, const std::vector<uint64_t>& uids) override {
        calls.push_back("spam " + std::to_string(uids.at(0)));
    }
    std::vector<MenuItem> moveItems(int64_t, const std::string&, const std::vector<uint64_t>&) override {
        // Logged when the entry is chosen, not when the menu is built. The closure holds `this`,
        // so the host must outlive the menu.
        return {{u"Archive", "folder", [this] { calls.push_back("move Archive"); }}};
    }
    void composeReply(const Message& m, int64_t, const std::string&, const std::string& mode) override {
        calls.push_back("compose " + mode + " " + m.subject);
    }
    void composeNew() override { calls.push_back("compose new"); }
    void editDraft(const Message& m, int64_t, const std::string&) override {
        calls.push_back("draft " + m.subject);
    }
    WindowHandle mainWindow() override { return main; }
};

// Notes the closed window's pointer without destroying it; the window stays with the test that
// made it.
class ClosingOwner : public ReaderOwner {
public:
    std::vector<Surface*> closed;
    void windowClosed(Surface* w) override { closed.push_back(w); }
};

}  // namespace kivo::test

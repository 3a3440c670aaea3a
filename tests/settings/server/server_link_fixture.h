#pragma once
// A main window over a private store with the Kivo server double at hand, for the pages that link this PC
// to a server, choose its mailboxes, move this PC's mailboxes up and unlink: message boxes are answered
// from `answer` and recorded, and what a paint drew can be read back.

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/activity_log.h"
#include "net/server_link.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/offline_mailbox.h"
#include "tests/app/painted_marks.h"
#include "tests/servers/kivo_server.h"
#include "tests/servers/linked_server.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class ServerLinkPagesTest : public MainWindowTest {
protected:
    void SetUp() override {
        TestCa::get().trust();
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
        setMessageBoxHandler([this](const MessageBoxRequest& box) {
            asked.push_back(box.text);
            return answer;
        });
    }
    void TearDown() override {
        setMessageBoxHandler({});
        MainWindowTest::TearDown();
    }

    // The main window, unlocked, with no sheet open.
    App& open(int width = 1200, int height = 760) {
        App& a = openHeadless(width, height);
        a.closeSheet();
        return a;
    }
    bool settle(const std::function<bool()>& done, int ms = 30000) {
        return MainWindowTest::settle(done, ms, 0);
    }
    // Every worker of the window ended and what they posted run (the posted steps keep their order).
    bool settleWorkers() {
        for (int round = 0; round < 10; ++round) {
            if (!settle([&] { return app->workers.running() == 0; })) return false;
            bool ran = false;
            postToUi(app->hwnd, [&ran] { ran = true; });
            if (!settle([&] { return ran; })) return false;
            if (app->workers.running() == 0) return true;
        }
        return false;
    }
    // Opens the link form, fills in the address and the web PIN and presses Link.
    void pressLinkTo(const std::string& url, const std::u16string& pin = u"481516") {
        app->openLinkForm();
        app->linkAddressField.setText(std::u16string(url.begin(), url.end()));
        app->linkPinField.setText(pin);
        app->submitLink();
    }
    // The stored link to that server, with a key it issued.
    void link(KivoServer& server) { linkTo(*store, server); }

    // A mailbox of this PC's own, with made-up servers that refuse at once.
    int64_t addLocal(const std::string& email, const std::string& password = "secret") {
        return store->saveAccount(offlineMailbox(email, email, password));
    }
    // A mailbox of the server on this PC.
    int64_t addServerMailbox(const std::string& email, int64_t remoteId) {
        return store->saveAccount(serverMailbox(email, email, remoteId));
    }
    void addRule(int64_t mailbox, const std::string& value) {
        Rule r;
        r.accountId = mailbox;
        r.field = "from";
        r.value = value;
        r.folder = "Archive";
        store->saveRule(r);
    }

    // The texts the next paint draws, one a line.
    std::u16string painted() { return paintedTexts(*app); }
    bool paints(const std::u16string& text) { return painted().find(text) != std::u16string::npos; }
    // A region of the latest paint; null when none.
    HotRect* hotOf(int kind, int64_t id = -1) {
        for (HotRect& h : app->hots)
            if (h.kind == kind && (id < 0 || h.id == id)) return &h;
        return nullptr;
    }
    void click(int kind, int index = 0, int64_t id = 0) {
        HotRect hot;
        hot.kind = kind;
        hot.index = index;
        hot.id = id;
        app->click(hot);
    }
    // Every file under the folder, the store's and the sealing key's included, as one text.
    std::string everyFile(const std::string& folder) {
        std::string all;
        DIR* d = opendir(folder.c_str());
        if (!d) return all;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "/" + name;
            if (e->d_type == DT_DIR) {
                all += everyFile(path);
            } else {
                std::ifstream in(path, std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                all += bytes.str();
            }
        }
        closedir(d);
        return all;
    }
    // Nothing of `secret` in any row of the activity log.
    void expectNotLogged(const std::string& secret) {
        for (const LogEvent& e : recentEvents()) EXPECT_EQ(e.msg.find(secret), std::string::npos) << e.msg;
    }

    std::vector<std::string> asked;
    BoxAnswer answer = BoxAnswer::ok;
};

}  // namespace kivo::test

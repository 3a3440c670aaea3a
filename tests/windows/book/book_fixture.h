#pragma once
// The address book window on its own: a stand-in for the main window (a headless window that runs posted
// work and records the compose windows asked for and the book's changes), a store in a private folder with
// a plain SQLite connection beside it, and book windows on headless windows painting into pictures. Message
// boxes and the file dialogs are answered by the test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/open_dialog.h"
#include "platform/save_dialog.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/store/store_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "windows/book/book_window.h"

namespace kivo::test {

class BookStandIn : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
};

class TestBookHost : public SurfaceOwner, public BookHost {
public:
    explicit TestBookHost(Store& store) : db(store), main(*this) {
        createHeadlessWindow(&main, 1200, 800, 96);
    }

    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return &db; }
    void windowClosed(Surface* window) override { closed.push_back(window); }
    void contactsChanged() override { ++changes; }

    WindowHandle mainWindow() override { return main.hwnd; }
    void openCompose(ComposeInit init) override { composed.push_back(std::move(init)); }

    Theme theme = testTheme();
    Store& db;
    BookStandIn main;
    int changes = 0;
    std::vector<ComposeInit> composed;
    std::vector<Surface*> closed;
};

class BookTest : public ::testing::Test {
protected:
    BookTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
        raw = std::make_unique<RawDb>(dir.file("kivo.sqlite"));
        host = std::make_unique<TestBookHost>(*store);
        setMessageBoxHandler([this](const MessageBoxRequest& r) {
            asked.push_back(r);
            if (answers.empty()) return r.defaultAnswer;
            BoxAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        setOpenFileChooser([this](const OpenDialogRequest& r) {
            openAsked.push_back(r);
            return openAnswer.empty() ? std::vector<std::string>{} : std::vector<std::string>{openAnswer};
        });
        setSaveFileChooser([this](const SaveDialogRequest& r) {
            saveAsked.push_back(r);
            return saveAnswer;
        });
    }
    ~BookTest() override {
        windows.clear();
        host.reset();
        setMessageBoxHandler({});
        setOpenFileChooser({});
        setSaveFileChooser({});
    }

    int64_t add(const std::string& name, const std::string& email, const std::string& other = {},
                const std::string& phone = {}, const std::string& company = {},
                const std::string& notes = {}) {
        Contact c;
        c.name = name;
        c.email = email;
        c.otherEmails = other;
        c.phone = phone;
        c.company = company;
        c.notes = notes;
        return store->saveContact(c);
    }

    // A book window on a headless window of that size, opened as the main window opens it.
    BookWindow& open(int width = 980, int height = 700) {
        windows.push_back(std::make_unique<BookWindow>(*host, *host));
        BookWindow& w = *windows.back();
        EXPECT_NE(createHeadlessWindow(&w, width, height, 96), 0u);
        w.canvas.useImage(width, height, 96);
        w.begin(0);
        return w;
    }
    void key(BookWindow& w, int k, bool ctrl = false, bool shift = false) { sendKey(w.hwnd, k, ctrl, shift); }
    void type(BookWindow& w, const std::u16string& text) { sendChars(w.hwnd, text); }
    // The import or export under way has reported (bounded).
    bool settle(BookWindow& w) {
        pumpUi(20000, [&] { return !w.busy(); });
        return !w.busy();
    }

    TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<RawDb> raw;
    std::unique_ptr<TestBookHost> host;
    std::vector<std::unique_ptr<BookWindow>> windows;
    std::vector<BoxAnswer> answers;
    std::vector<MessageBoxRequest> asked;
    std::vector<OpenDialogRequest> openAsked;
    std::string openAnswer;
    std::vector<SaveDialogRequest> saveAsked;
    SaveDialogAnswer saveAnswer;
};

}  // namespace kivo::test

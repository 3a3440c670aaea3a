#pragma once
// The address book window on its own: a stand-in for the main window (a child window's host that records
// the compose windows asked for and the book's changes), a store in a private folder with a plain SQLite
// connection beside it, and book windows on headless windows painting into pictures. Message boxes and the
// file dialogs are answered by the test.

#include <memory>
#include <string>
#include <vector>

#include "platform/open_dialog.h"
#include "platform/save_dialog.h"
#include "tests/format/contact_lines.h"
#include "tests/store/store_fixture.h"
#include "tests/windows/child_window_host.h"
#include "windows/book/book_window.h"

namespace kivo::test {

class TestBookHost : public ChildWindowHost<BookHost> {
public:
    using ChildWindowHost::ChildWindowHost;

    void windowClosed(Surface* window) override { closed.push_back(window); }
    void contactsChanged() override { ++changes; }

    void openCompose(ComposeInit init) override { composed.push_back(std::move(init)); }

    int changes = 0;
    std::vector<ComposeInit> composed;
    std::vector<Surface*> closed;
};

class BookTest : public ChildWindowTest<TestBookHost, BookWindow> {
protected:
    BookTest() {
        raw = std::make_unique<RawDb>(dir.file("kivo.sqlite"));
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
        setOpenFileChooser({});
        setSaveFileChooser({});
    }

    int64_t add(const std::string& name, const std::string& email, const std::string& other = {},
                const std::string& phone = {}, const std::string& company = {},
                const std::string& notes = {}) {
        return store->saveContact(makeContact(name, email, other, phone, company, notes));
    }

    // A book window on a headless window of that size, opened as the main window opens it.
    BookWindow& open(int width = 980, int height = 700) {
        BookWindow& w = place(std::make_unique<BookWindow>(*host, *host), width, height);
        w.begin(0);
        return w;
    }
    // The import or export under way has reported (bounded).
    bool settle(BookWindow& w) {
        return ChildWindowTest::settle(20000, [&] { return !w.busy(); });
    }

    std::unique_ptr<RawDb> raw;
    std::vector<OpenDialogRequest> openAsked;
    std::string openAnswer;
    std::vector<SaveDialogRequest> saveAsked;
    SaveDialogAnswer saveAnswer;
};

}  // namespace kivo::test

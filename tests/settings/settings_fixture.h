#pragma once
// A main window over a private store, unlocked, for the sheets, the mailbox form and the click dispatcher:
// clicks are made up as the window's own painting would register them, with the modifiers of a real
// mouse message.

#include <string>

#include "store/store.h"
#include "tests/app/app_fixture.h"

namespace kivo::test {

class SettingsTest : public AppTest {
protected:
    // A started, unlocked main window. Without a mailbox the mailbox form is open.
    App& unlocked(int width = 1200, int height = 760) {
        App& a = start(width, height);
        a.afterUnlock();
        return a;
    }

    // A click on a region of that kind, with Ctrl or Shift held as the last mouse message said.
    void clickKind(int kind, int64_t id = 0, uint64_t uid = 0, int index = 0, bool ctrl = false,
                   bool shift = false, const std::string& key = {}) {
        WindowMessage move;
        move.code = MsgCode::mouseMove;
        move.x = move.y = 1;
        move.ctrl = ctrl;
        move.shift = shift;
        send(move);
        HotRect hot;
        hot.kind = kind;
        hot.id = id;
        hot.uid = uid;
        hot.index = index;
        hot.key = key;
        app->click(hot);
    }

    // The first region of that kind in the latest paint; null when none.
    HotRect* hotOfKind(int kind, int index = -1) {
        for (HotRect& h : app->hots)
            if (h.kind == kind && (index < 0 || h.index == index)) return &h;
        return nullptr;
    }

    // A press and release in the middle of a region, as the mouse makes them.
    void press(const HotRect& hot) {
        WindowMessage m;
        m.code = MsgCode::leftDown;
        m.x = static_cast<int>(hot.rect.x + hot.rect.width / 2);
        m.y = static_cast<int>(hot.rect.y + hot.rect.height / 2);
        send(m);
        m.code = MsgCode::leftUp;
        send(m);
    }

    // A stored mailbox with made-up servers.
    int64_t addMailbox(const std::string& email, bool active = true) {
        Account a;
        a.label = a.email = a.username = email;
        a.imapHost = "imap.example.invalid";
        a.smtpHost = "smtp.example.invalid";
        a.password = "secret";
        a.active = active;
        return store().saveAccount(a);
    }
};

}  // namespace kivo::test

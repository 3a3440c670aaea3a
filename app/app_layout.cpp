// The main window's remembered layout: column widths, the reading pane per folder, and the options of
// this PC.

#include "app/app.h"
#include "store/store.h"

namespace kivo {

void App::loadLayout() {
    readWidths(db.getSetting("ui_widths", ""), sidebarWidth, listWidths);
    readPanes(db.getSetting("ui_pane", ""), paneByFolder);
    optTray = db.getSetting("opt_tray", "1") == "1";
    optRemote = db.getSetting("opt_remote", "1") == "1";
    optNotify = db.getSetting("opt_notify", "1") == "1";
}

void App::saveLayout() {
    if (curAccount != 0) listWidths[folderKey(curAccount, curFolder)] = listWidth;
    db.setSetting("ui_widths", writeWidths(sidebarWidth, listWidths));
    db.setSetting("ui_pane", writePanes(paneByFolder));
    // Only while the mailboxes are shown: a locked window knows none, and must not forget the setting.
    // Besides the ids of the collapsed mailboxes it holds "more:" and the id of each mailbox whose
    // "More folders" list is open, which no id between commas matches.
    if (!locked) {
        std::string collapsed;
        auto add = [&](const std::string& item) {
            if (!collapsed.empty()) collapsed += ',';
            collapsed += item;
        };
        for (const AccountEntry& e : accounts) {
            if (e.collapsed) add(std::to_string(e.account.id));
            if (e.moreFolders) add(kMoreFoldersOpen + std::to_string(e.account.id));
        }
        db.setSetting("ui_collapsed", collapsed);
    }
}

bool App::paneOn() const {
    auto it = paneByFolder.find(folderKey(curAccount, curFolder));
    return it == paneByFolder.end() || it->second;
}

void App::togglePane() {
    bool on = !paneOn();
    paneByFolder[folderKey(curAccount, curFolder)] = on;
    listShown = true;
    saveLayout();
    invalidate();
}

}  // namespace kivo

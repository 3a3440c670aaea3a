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
    // "ui_collapsed" is written here from the sidebar's mailboxes once they are shown.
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

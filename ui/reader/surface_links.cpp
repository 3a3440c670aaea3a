// Links in a shown message and the reader's right-click menu. Only three kinds of link ever leave the
// program: "mailto:" starts a new message, web addresses go to the desktop's browser, and everything
// else (files, scripts, data) is refused with a warning.

#include "core/percent_encoding.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/url_launcher.h"
#include "ui/clipboard_text.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

bool isWebLink(std::string_view link) {
    return istartsWith(link, "http://") || istartsWith(link, "https://");
}

// The address of a "mailto:" link: up to the first "?", %-escapes decoded.
std::string mailtoAddress(std::string_view link) {
    std::string_view rest = link.substr(7);
    return percentDecode(rest.substr(0, rest.find('?')));
}

}  // namespace

void Surface::openLink(const std::string& link) {
    std::string trimmed = trim(link, " \t\r\n");
    if (istartsWith(trimmed, "mailto:")) {
        owner->composeMailto(trimmed);
        return;
    }
    if (isWebLink(trimmed)) {
        openUrl(trimmed);
        return;
    }
    if (!trimmed.empty() && trimmed[0] != '#')
        toast(u"Link not opened (not a web address): " + toWide(validUtf8(std::string(cutUtf8(trimmed, 80)))),
              true);
}

void Surface::readerMenu(float x, float y) {
    HotRect* hot = hotAt(x, y);
    if (!hot || hot->kind != kHotHtmlBody) return;
    if (!reader || !reader->view) return;
    ReaderState& r = *reader;
    std::string link = r.view->linkAt(x - r.bodyOrigin[0], y - r.bodyOrigin[1]);
    WindowHandle window = hwnd;
    SurfaceOwner* o = owner;
    std::vector<MenuItem> rows;
    if (r.view->selecting) rows.push_back({u"Copy", "check", [this] { copySelection(); }});
    if (!link.empty()) {
        if (isWebLink(link)) rows.push_back({u"Open link", "popout", [this, link] { openLink(link); }});
        if (istartsWith(link, "mailto:")) {
            std::string address = mailtoAddress(link);
            rows.push_back({u"Write to this address", "pen", [this, link] { openLink(link); }});
            rows.push_back(
                {u"Copy email address", "clip", [window, address] { copyText(window, toWide(address)); }});
            rows.push_back({u"Add to address book", "book", [o, address] { o->openBook("", address); }});
        } else {
            rows.push_back(
                {u"Copy link address", "clip", [window, link] { copyText(window, toWide(link)); }});
        }
    }
    rows.push_back({u"Select all", "check", [this] { selectAllHtml(); }});
    openMenu(x, y, std::move(rows));
}

}  // namespace kivo

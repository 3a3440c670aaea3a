// A reader's body: the message's HTML as it is, or its plain text made into a small document in the
// current theme's colours, with the inline pictures the message carries.

#include <algorithm>
#include <map>

#include "core/error.h"
#include "format/html_to_text.h"
#include "format/text_to_html.h"
#include "platform/ui_thread.h"
#include "ui/html/html_depth.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kMaxHtmlDepth = 1500;

std::string hex(const Color& c) {
    return hexColor(c.r, c.g, c.b);
}

}  // namespace

TextViewStyle readerTextStyle(const Theme& t) {
    TextViewStyle style;
    style.textColor = hex(t[Role::text]);
    style.quoteColor = hex(t[Role::muted]);
    const Color& panel = t[Role::panel];
    if (t.id == "classic") {
        style.linkColor = "#5cc8f0";
    } else if (panel.r + panel.g + panel.b < 1.5f) {
        Color a = t[Role::accent];
        style.linkColor = hexColor(a.r + (1 - a.r) * 0.25f, a.g + (1 - a.g) * 0.25f, a.b + (1 - a.b) * 0.25f);
    } else {
        style.linkColor = hex(t[Role::accentDark]);
    }
    style.fontFamily = toUtf8(t.readingFont);
    style.fontSize = t.id == "light" ? 17 : 15;
    return style;
}

void Surface::buildHtml(ReaderState& r, bool allowRemote) {
    r.view.reset();
    r.viewFromText = false;
    r.viewUid = 0;
    r.layoutWidth = 0;
    if (!r.message) return;
    Message& m = *r.message;
    const Theme& t = theme();

    std::string html = m.html;
    if (!html.empty() && htmlDepth(html) > kMaxHtmlDepth) {
        if (m.text.empty()) m.text = htmlToText(html);
        html.clear();
    }
    if (html.empty()) {
        html = textToHtmlView(m.text, readerTextStyle(t));
        r.viewFromText = true;
        r.viewTheme = t.id;
    }

    // Inline pictures are read through the message's part table, so the source is not parsed again.
    std::map<std::string, std::string> pictures;
    for (const auto& [cid, path] : m.inlineImages) {
        try {
            pictures.emplace(cid, attachmentData(m, path));
        } catch (const Error&) {
            // A part that is not there: the picture shows as one that did not load.
        }
    }

    // A picture that arrives later asks for a new layout at the next paint, on the UI thread.
    WindowHandle window = hwnd;
    ReaderState* reader = &r;
    Surface* self = this;
    r.view = std::make_unique<HtmlView>(canvas, [window, reader, self] {
        postToUi(window, [reader, self] {
            reader->layoutWidth = 0;
            self->invalidate();
        });
    });
    HtmlView& v = *r.view;
    v.onLink = [this](const std::string& link) { openLink(link); };
    v.fromText = r.viewFromText;
    if (r.viewFromText) {
        v.selectionColor = t[Role::accent];
        v.selectionColor.a = 0.3f;
    } else {
        v.selectionColor = {0.231f, 0.510f, 0.965f, 0.28f};
    }
    // The body column of the last paint, so the document's media queries answer for it at once.
    if (r.viewport.width > 0) {
        float column = std::min(1100.0f, r.viewport.width - 44 - (t.id == "grey" ? 10 : 0));
        float inner = column - 2 * (r.viewFromText ? 26 : 22);
        if (inner > 50) v.paneWidth = inner;
    }
    v.setHtml(html, std::move(pictures), allowRemote);
    r.viewUid = m.uid;
}

}  // namespace kivo

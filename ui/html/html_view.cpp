// Loading an HTML document into the view, laying it out, drawing it, the mouse and text selection.

#include "ui/html/html_view.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/text.h"
#include "net/wait_while_alive.h"
#include "ui/html/html_container.h"
#include "ui/html/html_depth.h"
#include "ui/html/html_elements.h"
#include "ui/html/html_master_css.h"
#include "ui/html/html_nesting.h"

namespace kivo {

namespace {

// The master style sheet, parsed once for the process (UI thread).
litehtml::context& masterContext() {
    static litehtml::context* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(htmlMasterCss().c_str());
        return c;
    }();
    return *context;
}

// Elements removed with everything up to their end tag before parsing: their content is never shown.
constexpr std::string_view kRemovedElements[] = {"script", "iframe", "noscript", "frameset"};
// Elements whose tags alone are removed, start and end: void elements (a search for their end tag would
// run to the end of the mail), and the plug-in elements, whose content is the fallback a browser shows
// when it cannot run them.
constexpr std::string_view kRemovedTags[] = {"link", "embed", "object", "param", "applet"};

bool nameFollows(std::string_view html, size_t at, std::string_view name) {
    return at + name.size() < html.size() && istartsWith(html.substr(at), name) &&
           !isAsciiAlnum(html[at + name.size()]);
}

std::string removeUnwantedElements(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    size_t pos = 0;
    while (pos < html.size()) {
        size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            out.append(html.substr(pos));
            break;
        }
        out.append(html.substr(pos, lt - pos));
        bool removed = false;
        for (std::string_view name : kRemovedElements) {
            if (!nameFollows(html, lt + 1, name)) continue;
            size_t end = ifind(html, "</" + std::string(name), lt);
            if (end == std::string_view::npos) return out;
            size_t gt = html.find('>', end);
            if (gt == std::string_view::npos) return out;
            pos = gt + 1;
            removed = true;
            break;
        }
        if (removed) continue;
        size_t name = lt + 1 + (lt + 1 < html.size() && html[lt + 1] == '/' ? 1 : 0);
        for (std::string_view tag : kRemovedTags) {
            if (!nameFollows(html, name, tag)) continue;
            size_t gt = html.find('>', lt);
            if (gt == std::string_view::npos) return out;
            pos = gt + 1;
            removed = true;
            break;
        }
        if (removed) continue;
        out += '<';
        pos = lt + 1;
    }
    return out;
}

// Style sheets in mail are often wrapped in "<!--" and "-->" (a leftover from browsers that showed style
// sheets as text). CSS ignores both markers; the layout engine takes the first as part of the first
// selector and loses that rule, so they are blanked out inside style elements.
void blankStyleCommentMarkers(std::string& html) {
    size_t at = 0;
    for (;;) {
        size_t open = ifind(html, "<style", at);
        if (open == std::string::npos) return;
        size_t begin = html.find('>', open);
        if (begin == std::string::npos) return;
        size_t end = ifind(html, "</style", begin);
        if (end == std::string::npos) end = html.size();
        for (size_t i = begin; i + 3 <= end; ++i) {
            if (html.compare(i, 4, "<!--") == 0 && i + 4 <= end)
                html.replace(i, 4, "    ");
            else if (html.compare(i, 3, "-->") == 0)
                html.replace(i, 3, "   ");
        }
        at = end;
    }
}

size_t skipQuotesAndSpaces(std::string_view s, size_t at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '"' || s[at] == '\'')) ++at;
    return at;
}

int countRemoteReferences(std::string_view html) {
    int count = 0;
    for (size_t at = ifind(html, "src="); at != std::string_view::npos; at = ifind(html, "src=", at + 4)) {
        std::string_view rest = html.substr(skipQuotesAndSpaces(html, at + 4));
        if (istartsWith(rest, "http://") || istartsWith(rest, "https://") || istartsWith(rest, "//")) ++count;
    }
    for (size_t at = ifind(html, "url("); at != std::string_view::npos; at = ifind(html, "url(", at + 4)) {
        if (istartsWith(html.substr(skipQuotesAndSpaces(html, at + 4)), "http")) ++count;
    }
    return count;
}

// Mail nested too deeply for the parser to take in time is shown as its text: tags dropped, a line break
// for each tag that starts a block or a line.
std::string textOfHtml(std::string_view html) {
    static constexpr std::string_view kBreaking[] = {"p",          "div", "br", "li", "tr", "table",
                                                     "h1",         "h2",  "h3", "h4", "h5", "h6",
                                                     "blockquote", "pre", "ul", "ol"};
    std::string out = "<pre>";
    size_t pos = 0;
    while (pos < html.size()) {
        size_t lt = html.find('<', pos);
        std::string_view text =
            html.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos);
        // Character references stay as written, for the parser to read as the mail meant them.
        for (char c : text) {
            if (c == '>')
                out += "&gt;";
            else
                out += c;
        }
        if (lt == std::string_view::npos) break;
        size_t gt = html.find('>', lt);
        if (gt == std::string_view::npos) break;
        size_t name = lt + 1 + (lt + 1 < html.size() && html[lt + 1] == '/' ? 1 : 0);
        for (std::string_view tag : kBreaking)
            if (nameFollows(html, name, tag)) {
                if (out.back() != '\n') out += '\n';
                break;
            }
        pos = gt + 1;
    }
    return out + "</pre>";
}

// Tables nested deeper than this, counting those a style sheet makes of any element (display: table),
// are not laid out: the engine's time multiplies with every level. Table elements are already bounded
// below this before parsing; only style sheets nest tables deeper.
constexpr int kLaidOutTableDepth = 12;

// The smallest drawing scale: the usual 15 px text stays above 11 px.
constexpr float kMinScale = 0.75f;

bool tablesTooDeep(const litehtml::element::ptr& root) {
    std::vector<std::pair<litehtml::element::ptr, int>> stack;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto [element, depth] = std::move(stack.back());
        stack.pop_back();
        litehtml::style_display display = element->get_display();
        if (display == litehtml::display_table || display == litehtml::display_inline_table) ++depth;
        if (depth > kLaidOutTableDepth) return true;
        for (size_t i = 0, n = element->get_children_count(); i < n; ++i)
            stack.emplace_back(element->get_child(static_cast<int>(i)), depth);
    }
    return false;
}

// The right edge of the laid-out document's boxes, as a browser measures its scroll width: white space,
// empty boxes and hidden elements do not count, whatever room the engine gave them.
float contentRight(const litehtml::element::ptr& root) {
    float right = 0;
    std::vector<std::pair<litehtml::element::ptr, int>> stack;  // element, x of its parent's content box
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto [element, parentX] = std::move(stack.back());
        stack.pop_back();
        if (!element->is_visible() || element->is_white_space()) continue;
        litehtml::position pos = element->get_position();
        int x = parentX + pos.x;
        size_t children = element->get_children_count();
        if (pos.width > 0 && pos.height > 0) right = std::max(right, static_cast<float>(x + pos.width));
        for (size_t i = 0; i < children; ++i) stack.emplace_back(element->get_child(static_cast<int>(i)), x);
    }
    return right;
}

// Runs on one line: their vertical middles lie within each other's height.
bool sameLine(const TextRun& a, const TextRun& b) {
    float ma = (a.top + a.bottom) / 2, mb = (b.top + b.bottom) / 2;
    return (ma >= b.top && ma <= b.bottom) || (mb >= a.top && mb <= a.bottom);
}

// The layout engine draws the list markers of a block before any of its text. A run whose own line goes
// on only later in the drawing, with a run starting just right of it, moves to just before that run, so a
// marker is copied with its item. Text drawn left to right in order stays where it is.
std::vector<TextRun> inReadingOrder(std::vector<TextRun> runs) {
    const size_t n = runs.size();
    std::map<long, std::vector<size_t>> byLine;  // quantised middle to the runs there, in drawing order
    for (size_t i = 0; i < n; ++i) byLine[std::lround((runs[i].top + runs[i].bottom) / 4)].push_back(i);
    std::vector<size_t> target(n, n);  // where each run goes: before this index (n: its own place)
    for (size_t i = 0; i + 1 < n; ++i) {
        const TextRun& r = runs[i];
        if (sameLine(r, runs[i + 1])) continue;
        float h = std::max(r.bottom - r.top, 1.0f);
        long key = std::lround((r.top + r.bottom) / 4);
        size_t best = n;
        for (long k = key - 1; k <= key + 1; ++k) {
            auto it = byLine.find(k);
            if (it == byLine.end()) continue;
            auto after = std::upper_bound(it->second.begin(), it->second.end(), i);
            if (after == it->second.end()) continue;
            const TextRun& s = runs[*after];
            if (sameLine(r, s) && s.left >= r.right - 1 && s.left - r.right < 3 * h)
                best = std::min(best, *after);
        }
        target[i] = best;
    }
    std::map<size_t, std::vector<size_t>> movedBefore;
    for (size_t i = 0; i < n; ++i)
        if (target[i] < n) movedBefore[target[i]].push_back(i);
    std::vector<TextRun> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (auto it = movedBefore.find(i); it != movedBefore.end())
            for (size_t m : it->second) out.push_back(std::move(runs[m]));
        if (target[i] == n) out.push_back(std::move(runs[i]));
    }
    return out;
}

}  // namespace

HtmlView::HtmlView(Canvas& c, std::function<void()> imageReady)
    : canvas(&c),
      onImageReady(std::move(imageReady)),
      imageLock(std::make_shared<std::mutex>()),
      images(std::make_shared<std::map<std::string, std::shared_ptr<HtmlImage>>>()),
      alive(std::make_shared<std::atomic<bool>>(true)),
      budget(std::make_shared<ImageBudget>()),
      container(std::make_unique<HtmlContainer>(*this)) {}

HtmlView::~HtmlView() {
    stopWaits(*alive);
    // The engine gives its fonts back to the container while it tears the document down.
    doc.reset();
    container->releaseFonts();
}

void HtmlView::setHtml(const std::string& html, std::map<std::string, std::string> cid, bool remote) {
    doc.reset();
    container->releaseFonts();
    cidImages = std::move(cid);
    allowRemote = remote;
    // The previous document's pictures go with it: its downloads give up, and nothing fetched for it can
    // land in this one.
    stopWaits(*alive);
    alive = std::make_shared<std::atomic<bool>>(true);
    imageLock = std::make_shared<std::mutex>();
    images = std::make_shared<std::map<std::string, std::shared_ptr<HtmlImage>>>();
    budget = std::make_shared<ImageBudget>();
    requested.clear();
    remoteCount = countRemoteReferences(html);
    std::string text = removeUnwantedElements(html);
    blankStyleCommentMarkers(text);
    // The parser itself needs time that grows with the square of the nesting: mail estimated far too deep
    // is shown as text without parsing. Mail estimated (with a margin) well within what the layout engine
    // takes in time goes to it as it is; the rest is parsed and bounded.
    HtmlNestingEstimate nesting = estimateHtmlNesting(text);
    if (nesting.depth > kHtmlDepthLimit)
        text = textOfHtml(text);
    else if (nesting.depth > kLayoutDepthLimit / 2 || nesting.tables > kTableDepthLimit / 2)
        text = boundHtmlNesting(std::move(text));
    source = std::move(text);
    build();
}

void HtmlView::build() {
    doc.reset();
    doc = litehtml::document::createFromUTF8(source.c_str(), container.get(), &masterContext());
    if (doc && doc->root() && tablesTooDeep(doc->root())) {
        doc.reset();
        source = textOfHtml(source);
        doc = litehtml::document::createFromUTF8(source.c_str(), container.get(), &masterContext());
    }
    if (doc && doc->root()) markBlankLineBreaks(doc->root());
}

float HtmlView::layout(float w) {
    width = w;
    if (w != paneWidth) {
        // When a media query of the document answers otherwise at the new width, the document is made
        // again for it: the engine's own restyling keeps some of the old answers' layout.
        paneWidth = w;
        if (doc && doc->media_changed()) build();
    }
    if (!doc) return 0;
    scale = 1;
    doc->render(static_cast<int>(w));
    float dw = contentRight(doc->root());
    if (!fromText && dw > w + 1 && w > 50) {
        // Wider than the pane, as newsletters laid out for a fixed width are: laid out again with the room
        // the content asks for and shrunk to the pane, but never so far that text gets hard to read; what
        // is still wider is scrolled sideways.
        float w2 = std::min(w / kMinScale, dw);
        width = w2;
        doc->render(static_cast<int>(w2));
        scale = std::max(kMinScale, w / std::max(contentRight(doc->root()), w2));
    }
    return static_cast<float>(doc->height()) * scale;
}

float HtmlView::contentWidth() const {
    return doc ? std::max(width, contentRight(doc->root())) * scale : 0;
}

void HtmlView::draw(float x, float y, Rect clip) {
    if (!doc) return;
    litehtml::position docClip(static_cast<int>(std::floor((clip.x - x) / scale)),
                               static_cast<int>(std::floor((clip.y - y) / scale)),
                               static_cast<int>(std::ceil(clip.width / scale)) + 1,
                               static_cast<int>(std::ceil(clip.height / scale)) + 1);
    canvas->pushClip(clip);
    canvas->pushTransform(x, y, scale);
    runs.clear();
    clipDepth = 0;
    runLit = false;
    auto unwind = [&] {
        while (clipDepth > 0) container->del_clip();
        canvas->popTransform();
        canvas->popClip();
    };
    try {
        doc->draw(0, 0, 0, &docClip);
        container->flushText();
    } catch (...) {
        // The caller's drawing goes on unclipped by what the document had pushed.
        container->discardText();
        unwind();
        throw;
    }
    unwind();
}

bool HtmlView::mouseMove(float x, float y) {
    if (!doc) return false;
    litehtml::position::vector boxes;
    int dx = static_cast<int>(x / scale), dy = static_cast<int>(y / scale);
    return doc->on_mouse_over(dx, dy, dx, dy, boxes);
}

bool HtmlView::mouseDown(float x, float y) {
    if (!doc) return false;
    litehtml::position::vector boxes;
    int dx = static_cast<int>(x / scale), dy = static_cast<int>(y / scale);
    return doc->on_lbutton_down(dx, dy, dx, dy, boxes);
}

bool HtmlView::mouseUp(float x, float y) {
    if (!doc) return false;
    litehtml::position::vector boxes;
    int dx = static_cast<int>(x / scale), dy = static_cast<int>(y / scale);
    return doc->on_lbutton_up(dx, dy, dx, dy, boxes);
}

void HtmlView::mouseLeave() {
    if (doc) {
        litehtml::position::vector boxes;
        doc->on_mouse_leave(boxes);
    }
    cursor = "auto";
}

void HtmlView::beginSelection(float x, float y) {
    selecting = false;
    selStart[0] = selEnd[0] = x / scale;
    selStart[1] = selEnd[1] = y / scale;
}

bool HtmlView::extendSelection(float x, float y) {
    selEnd[0] = x / scale;
    selEnd[1] = y / scale;
    selecting = std::fabs(selEnd[0] - selStart[0]) > 2 || std::fabs(selEnd[1] - selStart[1]) > 2;
    return selecting;
}

bool HtmlView::selectWordAt(float x, float y) {
    float px = x / scale, py = y / scale;
    for (const TextRun& run : runs) {
        if (px < run.left || px > run.right || py < run.top || py > run.bottom) continue;
        if (trim(run.text, " \t\r\n").empty()) continue;
        float mid = (run.top + run.bottom) / 2;
        selStart[0] = run.left + 0.5f;
        selStart[1] = mid;
        selEnd[0] = run.right - 0.5f;
        selEnd[1] = mid;
        selecting = true;
        return true;
    }
    return false;
}

void HtmlView::selectAll() {
    selecting = true;
    selStart[0] = selStart[1] = -1000000;
    selEnd[0] = selEnd[1] = 10000000;
}

bool HtmlView::runSelected(const TextRun& run) const {
    float ax = selStart[0], ay = selStart[1], bx = selEnd[0], by = selEnd[1];
    if (!(ay < by - 3) && (std::fabs(ay - by) > 3 || ax > bx)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    float mid = (run.left + run.right) / 2;
    bool afterStart;
    if (run.top > ay)
        afterStart = true;
    else if (run.bottom < ay)
        afterStart = false;
    else
        afterStart = ax <= mid;
    if (run.bottom < by) return afterStart;
    if (run.top > by) return false;
    return afterStart && bx >= mid;
}

std::string HtmlView::selectedText() {
    if (!doc || !selecting) return "";
    std::vector<TextRun> collected;
    collecting = &collected;
    litehtml::position all(0, 0, static_cast<int>(std::max(static_cast<float>(doc->width()), width)) + 10,
                           doc->height() + 10);
    doc->draw(0, 0, 0, &all);
    collecting = nullptr;

    std::string text;
    const TextRun* previous = nullptr;
    for (const TextRun& run : inReadingOrder(std::move(collected))) {
        if (!runSelected(run)) continue;
        if (previous) {
            const TextRun& p = *previous;
            float h = p.bottom - p.top;
            if (run.top >= p.bottom - (h > 1 ? 0.3f * h : 0.3f)) {
                text += run.top - p.bottom > 0.6f * std::max(h, 1.0f) ? "\n\n" : "\n";
            } else if (run.left < p.left - 1) {
                text += '\t';
            } else if (run.left - p.right > 1.5f && !text.empty() && text.back() != ' ' &&
                       !run.text.empty() && run.text.front() != ' ') {
                text += ' ';
            }
        }
        text += run.text;
        previous = &run;
    }
    // Every line trimmed of spaces and tabs; blank lines between paragraphs stay, none at the end.
    std::string tidy;
    for (const std::string& line : split(text, '\n')) {
        tidy += trim(line, " \t");
        tidy += '\n';
    }
    while (!tidy.empty() && tidy.back() == '\n') tidy.pop_back();
    return tidy;
}

std::string HtmlView::linkAt(float x, float y) {
    if (!doc || !doc->root()) return "";
    int dx = static_cast<int>(x / scale), dy = static_cast<int>(y / scale);
    for (litehtml::element::ptr el = doc->root()->get_element_by_point(dx, dy, dx, dy); el;
         el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && iequals(tag, "a")) {
            const char* href = el->get_attr("href");
            return href ? href : "";
        }
    }
    return "";
}

}  // namespace kivo

// The container operations of the HTML view: fonts, text, list markers, backgrounds, borders, clips and
// the rest of what litehtml asks of its host. Pictures are in html_images.cpp.

#include "ui/html/html_container.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "core/unicode_case.h"
#include "ui/html/bidi_line.h"
#include "ui/html/html_elements.h"
#include "ui/html/html_view.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Scales 8-bit channels to the canvas's range of 0 to 1: 255 becomes 1 and 51 becomes 0.2.
Color toColor(const litehtml::web_color& c) {
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

// A handle is the address of the HtmlFont that create_font made. A zero handle comes out as null,
// which the callers test before they use it.
HtmlFont* fontOf(litehtml::uint_ptr handle) {
    return reinterpret_cast<HtmlFont*>(handle);
}

// Words longer than this many characters are cut into pieces a line can break between: a URL or a string
// of letters would otherwise widen its table (or the whole mail) to its own width.
constexpr size_t kLongWord = 40;
// A word of 40 characters stays whole, while one of 45 is cut into 20, 20 and 5.
constexpr size_t kWordPiece = 20;

// The byte count a UTF-8 lead byte announces. A stray continuation byte or an invalid lead counts
// as one, so a scan that steps by this length moves forward on malformed text too. The announced
// bytes may run past the end of the string, so callers limit the result to what is left.
size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Joins the payload bits of one sequence. The bytes E4 B8 AD with length 3 give 0x4000, 0xE00 and
// 0x2D, together U+4E2D. The caller must pass a length that fits in the string, since nothing here
// checks the end.
std::uint32_t codePointAt(std::string_view s, size_t at, size_t length) {
    auto b = [&](size_t i) { return std::uint32_t(static_cast<unsigned char>(s[at + i])); };
    if (length == 1) return b(0);
    if (length == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (length == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

}  // namespace

// The list is walked in its own order and the first entry that is either in the table or installed
// wins, so "Georgia, serif" gives Georgia where it is installed and serif elsewhere. An empty
// list, or one with no usable name, falls through to sans-serif.
std::string resolveFontFamily(const std::string& list) {
    // The Windows families mail names most are mapped to fontconfig's generic families, which pick the
    // installed face that matches best.
    static const std::pair<const char*, const char*> kGeneric[] = {
        {"serif", "serif"},
        {"times", "serif"},
        {"times new roman", "serif"},
        {"sans-serif", "sans-serif"},
        {"system-ui", "sans-serif"},
        {"-apple-system", "sans-serif"},
        {"blinkmacsystemfont", "sans-serif"},
        {"roboto", "sans-serif"},
        {"ui-sans-serif", "sans-serif"},
        {"helvetica", "Arial"},
        {"helvetica neue", "Arial"},
        {"monospace", "monospace"},
        {"courier", "monospace"},
    };
    for (const std::string& field : split(list, ',')) {
        // Quotes are trimmed along with white space, so a quoted "Times New Roman" still finds its
        // table entry. The table is matched in lower case, but the canvas is asked for the name as
        // the list spells it.
        std::string name = trim(field, " \t\"'");
        if (name.empty()) continue;
        std::string key = lower(name);
        for (const auto& [generic, family] : kGeneric)
            if (key == generic) return family;
        if (Canvas::hasFontFamily(name)) return name;
    }
    return "sans-serif";
}

// Gives the engine a new HtmlFont, which lives until delete_font gets its handle back. Several
// handles may stand for the same entry of the fonts map. Each has its own copy of the description
// and its own cache of widths, so clearing the map leaves the handles intact.
litehtml::uint_ptr HtmlContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
    // The request is normalised before the lookup so that similar ones share an entry: a size of 0
    // becomes 1, one of 5000 becomes kMaxFontSize, and a weight of 449 becomes 400 while 450
    // becomes 500.
    FontSpec wanted;
    wanted.family = toWide(resolveFontFamily(faceName ? faceName : ""));
    wanted.size = static_cast<float>(std::clamp(size, 1, kMaxFontSize));
    // Faces come in hundreds; a weight between them is drawn with the nearest anyway.
    wanted.weight = std::clamp((weight + 50) / 100 * 100, 100, 900);
    wanted.italic = italic == litehtml::fontStyleItalic;
    // Once the document is at its font limit, the description that comes back may differ from the
    // wanted one. The handle must keep the returned one, so that measuring, drawing and the
    // metrics below agree on the same font.
    const auto& [spec, m] = documentFont(wanted);
    auto* font = new HtmlFont;
    font->spec = spec;
    if (decoration & litehtml::font_decoration_underline) font->decoration |= kUnderline;
    if (decoration & litehtml::font_decoration_linethrough) font->decoration |= kStrikeThrough;
    font->ascent = m.ascent;
    if (fm) {
        fm->ascent = static_cast<int>(std::lround(m.ascent));
        fm->descent = static_cast<int>(std::lround(m.descent));
        // The height is the sum of the rounded parts, not the rounded sum, so the baseline and the
        // box agree in whole pixels: 10.5 and 3.5 give 11 + 4 = 15, not 14.
        fm->height = fm->ascent + fm->descent;
        fm->x_height = static_cast<int>(std::lround(m.xHeight));
        // Spaces matter to drawing only when a decoration has to run on between the words.
        fm->draw_spaces = decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

// The reference points into the map. It survives later insertions, but not releaseFonts, so
// callers copy what they keep.
const std::pair<const FontSpec, FontMetrics>& HtmlContainer::documentFont(const FontSpec& wanted) {
    if (auto it = fonts.find(wanted); it != fonts.end()) return *it;
    if (fonts.size() < kMaxDocumentFonts)
        return *fonts.emplace(wanted, view.canvas->fontMetrics(wanted)).first;
    // The nearest: the same family and style first, then the closest size, then the closest weight.
    auto distance = [&](const FontSpec& f) {
        // The factors keep the criteria from overlapping. Sizes from create_font differ by at most
        // 399, worth 399000, which is less than a style mismatch, and weights by at most 800, less
        // than one pixel of size. For 16 px at weight 700, a 16 px font at 400 scores 300 and
        // beats a 15 px font at 700, which scores 1000.
        return (f.family != wanted.family ? 1e9f : 0) + (f.italic != wanted.italic ? 1e6f : 0) +
               std::fabs(f.size - wanted.size) * 1000 + float(std::abs(f.weight - wanted.weight));
    };
    // The map is full at this point, so there is a first entry to start from.
    auto best = fonts.begin();
    for (auto it = fonts.begin(); it != fonts.end(); ++it)
        if (distance(it->first) < distance(best->first)) best = it;
    return *best;
}

// Clearing the map also resets the count against kMaxDocumentFonts, so the next document starts
// with its full allowance.
void HtmlContainer::releaseFonts() {
    std::vector<FontSpec> made;
    made.reserve(fonts.size());
    for (const auto& [spec, metrics] : fonts) made.push_back(spec);
    view.canvas->dropFonts(made);
    fonts.clear();
}

// Words waiting in pending hold this pointer and flushText reads through it, so they must be drawn
// or discarded before their font is deleted.
void HtmlContainer::delete_font(litehtml::uint_ptr hFont) {
    delete fontOf(hFont);
}

int HtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    HtmlFont* font = fontOf(hFont);
    if (!font || !text || !*text) return 0;
    // One lookup serves both cases: a new word is inserted with a width of 0, which is then
    // replaced by the measured one, and a known word is returned without asking the canvas.
    auto [it, added] = font->widths.try_emplace(text, 0);
    if (added) it->second = static_cast<int>(std::lround(view.canvas->measureUtf8(it->first, font->spec)));
    return it->second;
}

void HtmlContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position& pos) {
    HtmlFont* font = fontOf(hFont);
    if (!font || !text || !*text) return;
    TextRun run;
    run.left = static_cast<float>(pos.x);
    run.top = static_cast<float>(pos.y);
    run.right = static_cast<float>(pos.x + pos.width);
    run.bottom = static_cast<float>(pos.y + pos.height);
    run.text = text;
    // A box without width takes the measured one, because the ordering of the line and the
    // selection highlight both work from the right edge.
    if (run.left >= run.right) run.right = run.left + static_cast<float>(text_width(text, hFont));
    // While collecting, words are recorded in the order they come and nothing is queued or drawn.
    if (view.collecting) {
        view.collecting->push_back(std::move(run));
        return;
    }
    // The words of one line wait until the line is complete, so it can be put in its visual order.
    if (!pending.empty()) {
        const TextRun& last = pending.back().run;
        // Two runs share a line when the middle of either lies within the other, which allows for
        // mixed sizes. A run from 14 to 26 has its middle at 20, inside a neighbour from 0 to 30.
        // A run from 30 to 42 fails both tests against that neighbour and starts a new line.
        float lastMiddle = (last.top + last.bottom) / 2, middle = (run.top + run.bottom) / 2;
        bool sameLine = (lastMiddle >= run.top && lastMiddle <= run.bottom) ||
                        (middle >= last.top && middle <= last.bottom);
        // A step back to the left also ends the line, as between blocks set side by side. One
        // pixel of overlap is tolerated: after a right edge of 100, a word at 99 still joins and
        // one at 98 does not.
        if (!sameLine || run.left < last.right - 1) flushText();
    }
    pending.push_back({std::move(run), font, color});
}

void HtmlContainer::flushText() {
    if (pending.empty()) return;
    std::vector<BidiPiece> pieces;
    pieces.reserve(pending.size());
    // The pieces only view the text held in pending, so reorderLine has to finish before drawRun
    // moves that text away. After that, just the edges and direction of the pieces are read.
    for (const PendingText& p : pending) pieces.push_back({p.run.text, p.run.left, p.run.right});
    bool reordered = reorderLine(pieces);
    // Words are drawn in the order of the text even when their places were reordered, so view.runs
    // keeps the reading order.
    for (size_t i = 0; i < pending.size(); ++i) {
        PendingText& p = pending[i];
        bool rtl = false;
        if (reordered) {
            p.run.left = pieces[i].left;
            p.run.right = pieces[i].right;
            rtl = pieces[i].rtl;
        }
        drawRun(p, reordered, rtl);
    }
    pending.clear();
}

void HtmlContainer::drawRun(PendingText& p, bool bidi, bool rtl) {
    TextRun& run = p.run;
    if (view.selecting && view.runSelected(run)) {
        // A highlight that follows another on the same line starts at the earlier one's right edge
        // if the gap is under 14 pixels: after a word ending at 100, one starting at 105 is filled
        // from 100. It is painted before the text, which would otherwise be covered.
        float l = std::round(run.left), r = std::round(run.right);
        float t = std::round(run.top), b = std::round(run.bottom);
        // Close the gap to the highlighted word before it on the same line.
        if (view.runLit && std::fabs(view.lastTop - run.top) < 1 && l - view.lastRight < 14 &&
            view.lastRight < r)
            l = view.lastRight;
        view.canvas->fillRect({l, t, r - l, b - t}, view.selectionColor);
        view.runLit = true;
        view.lastRight = r;
        view.lastTop = run.top;
    } else {
        // An unselected word breaks the chain, so the next highlight does not reach back across
        // it.
        view.runLit = false;
    }
    if (bidi) {
        // A mark before the word sets the direction its own letters are ordered in: that of its place in
        // the line, as a browser orders them.
        std::string marked = (rtl ? "\u200F" : "\u200E") + run.text;
        view.canvas->drawUtf8(marked, run.left, run.top, p.font->spec, toColor(p.color), p.font->decoration);
    } else {
        view.canvas->drawUtf8(run.text, run.left, run.top, p.font->spec, toColor(p.color),
                              p.font->decoration);
    }
    // The kept run has its final place and its text without the direction mark. Its contents are
    // moved out, so p cannot be drawn a second time.
    view.runs.push_back(std::move(run));
}

// Multiplying first keeps the precision; the division then drops the fraction, so 12 pt gives 16
// px and 10 pt gives 13.
int HtmlContainer::pt_to_px(int pt) const {
    return pt * 96 / 72;
}

int HtmlContainer::get_default_font_size() const {
    return 15;
}

const litehtml::tchar_t* HtmlContainer::get_default_font_name() const {
    return "sans-serif";
}

void HtmlContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    flushText();
    using litehtml::list_style_type_circle;
    using litehtml::list_style_type_disc;
    using litehtml::list_style_type_square;
    const litehtml::position& p = marker.pos;
    bool bullet = marker.marker_type == list_style_type_circle ||
                  marker.marker_type == list_style_type_disc || marker.marker_type == list_style_type_square;
    // Bullets are shapes on the canvas, so collecting records a bullet character in their place.
    // Numbered markers go on to draw_text, which does its own collecting.
    if (view.collecting && bullet) {
        view.collecting->push_back(
            {float(p.x), float(p.y), float(p.x + p.width), float(p.y + p.height), "\u2022"});
        return;
    }
    if (bullet) {
        float w = float(p.width), h = float(p.height);
        // Half the shorter side, but at least 1.5: a box of 8 by 6 gives 3.
        float r = (w > h && std::fabs(h - w) >= 0.0001f) ? h / 2 : w / 2;
        if (r <= 1.5f) r = 1.5f;
        float cx = float(p.x) + w / 2, cy = float(p.y) + h / 2;
        Color c = toColor(marker.color);
        if (marker.marker_type == list_style_type_disc)
            view.canvas->fillCircle(cx, cy, r, c);
        else if (marker.marker_type == list_style_type_square)
            view.canvas->fillRect({float(p.x), float(p.y), w, h}, c);
        else
            view.canvas->strokeRound({cx - r + 0.5f, cy - r + 0.5f, 2 * r - 1, 2 * r - 1}, r - 0.5f, c, 1);
        return;
    }
    HtmlFont* font = fontOf(marker.font);
    if (!font) return;
    // The engine writes the decimal, Latin, Greek and Roman markers itself; the ones it leaves to us
    // (Armenian, Georgian, Hebrew, CJK, kana) are numbered in decimal.
    std::string text = std::to_string(marker.index) + ".";
    int tw = text_width(text.c_str(), marker.font);
    float cy = float(p.y) + float(p.height) / 2;
    // The number ends at the right edge of the marker box and grows to the left. Its top lies
    // three quarters of the ascent above the box's middle: a middle of 50 and an ascent of 16 give
    // 38.
    litehtml::position at(p.x + p.width - tw, static_cast<int>(std::lround(cy - 0.75f * font->ascent)), tw,
                          static_cast<int>(std::lround(font->spec.size)));
    draw_text(hdc, text.c_str(), marker.font, marker.color, at);
}

// The shape is the whole border box, cut to the clip box, so rounded corners follow the border
// even when less is painted. This clip is popped here and stays out of view.clipDepth.
void HtmlContainer::fillLayer(const litehtml::background_paint& bg, Color c) {
    const litehtml::position& clip = bg.clip_box;
    const litehtml::position& box = bg.border_box;
    view.canvas->pushClip({float(clip.x), float(clip.y), float(clip.width), float(clip.height)});
    Rect r{float(box.x), float(box.y), float(box.width), float(box.height)};
    if (bg.border_radius.top_left_x > 0)
        view.canvas->fillRound(r, float(bg.border_radius.top_left_x), c);
    else
        view.canvas->fillRect(r, c);
    view.canvas->popClip();
}

void HtmlContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    if (view.collecting) return;
    flushText();
    // The colour goes down first, since the picture lies over it.
    if (bg.color.alpha != 0) fillLayer(bg, toColor(bg.color));
    if (!bg.image.empty()) drawImage(bg);
}

void HtmlContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
                                 const litehtml::position& pos, bool) {
    if (view.collecting) return;
    flushText();
    auto visible = [](const litehtml::border& b) {
        return b.width > 0 && b.style != litehtml::border_style_none &&
               b.style != litehtml::border_style_hidden && b.color.alpha != 0;
    };
    auto same = [](const litehtml::web_color& a, const litehtml::web_color& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    };
    const auto &t = borders.top, &b = borders.bottom, &l = borders.left, &r = borders.right;
    float x = float(pos.x), y = float(pos.y), w = float(pos.width), h = float(pos.height);
    // Only four visible sides of equal width and colour with a rounded corner can be drawn as one
    // stroke; the top left radius then serves for the whole outline. Other borders become separate
    // bars inside the box, with square corners.
    if (visible(t) && visible(b) && visible(l) && visible(r) && t.width == b.width && t.width == l.width &&
        t.width == r.width && same(t.color, b.color) && same(t.color, l.color) && same(t.color, r.color) &&
        borders.radius.top_left_x > 0) {
        view.canvas->strokeRound({x, y, w, h}, float(borders.radius.top_left_x), toColor(t.color),
                                 float(t.width));
        return;
    }
    if (visible(t)) view.canvas->fillRect({x, y, w, float(t.width)}, toColor(t.color));
    if (visible(b)) view.canvas->fillRect({x, y + h - float(b.width), w, float(b.width)}, toColor(b.color));
    if (visible(l)) view.canvas->fillRect({x, y, float(l.width), h}, toColor(l.color));
    if (visible(r)) view.canvas->fillRect({x + w - float(r.width), y, float(r.width), h}, toColor(r.color));
}

void HtmlContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
    if (url && view.onLink) view.onLink(std::string(url));
}

void HtmlContainer::set_cursor(const litehtml::tchar_t* cursor) {
    view.cursor = cursor ? cursor : "auto";
}

void HtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (text.empty()) return;
    switch (tt) {
        case litehtml::text_transform_uppercase:
            text = unicodeUpper(text);
            break;
        case litehtml::text_transform_lowercase:
            text = unicodeLower(text);
            break;
        case litehtml::text_transform_capitalize: {
            // Called once per word: the first character only.
            size_t first = utf8Length(static_cast<unsigned char>(text[0]));
            if (first > text.size()) first = text.size();
            text = unicodeUpper(std::string_view(text).substr(0, first)) + text.substr(first);
            break;
        }
        default:
            break;
    }
}

// Waiting words belong to the clip in force when they came, so they are drawn before the new one
// is pushed. The radiuses are not used: the clip is a plain rectangle.
void HtmlContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                             bool valid_y) {
    if (view.collecting) return;
    flushText();
    // A clip valid in one direction only leaves the other open.
    constexpr float kOpen = 1e7f;
    Rect r{float(pos.x), float(pos.y), float(pos.width), float(pos.height)};
    if (!valid_x) {
        r.x = -kOpen;
        r.width = 2 * kOpen;
    }
    if (!valid_y) {
        r.y = -kOpen;
        r.height = 2 * kOpen;
    }
    view.canvas->pushClip(r);
    ++view.clipDepth;
}

void HtmlContainer::del_clip() {
    // Returning while collecting mirrors set_clip, which pushes nothing then. The depth test
    // ignores a removal with no clip left to match it.
    if (view.collecting || view.clipDepth <= 0) return;
    // These words must be drawn while their clip still holds.
    flushText();
    view.canvas->popClip();
    --view.clipDepth;
}

std::shared_ptr<litehtml::element> HtmlContainer::create_element(
    const litehtml::tchar_t* tag_name, const litehtml::string_map&,
    const std::shared_ptr<litehtml::document>& doc) {
    return makeHtmlElement(tag_name, doc);
}

void HtmlContainer::get_client_rect(litehtml::position& client) const {
    client = litehtml::position(0, 0, static_cast<int>(view.width), 100000);
}

void HtmlContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    // Width queries follow the pane, not the layout width given by get_client_rect. The other
    // values are fixed, so a mail's media rules do not depend on the screen.
    media.width = static_cast<int>(view.paneWidth);
    media.height = 1000;
    media.device_width = 1920;
    media.device_height = 1080;
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    media.resolution = 96;
}

void HtmlContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "en";
    culture = "US";
}

void HtmlContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                               const std::function<void(const litehtml::tchar_t*)>& on_space) {
    // As the engine's own splitting (white space apart, every CJK ideograph a word of its own), and words
    // longer than kLongWord characters cut into pieces of kWordPiece.
    std::string_view s(text ? text : "");
    std::string word;
    size_t wordChars = 0;
    auto flush = [&] {
        if (word.empty()) return;
        // The limit counts characters, not bytes, so 40 Cyrillic letters stay whole although they
        // take 80 bytes. Cuts likewise fall between characters.
        if (wordChars <= kLongWord) {
            on_word(word.c_str());
        } else {
            size_t at = 0;
            while (at < word.size()) {
                size_t end = at;
                for (size_t chars = 0; chars < kWordPiece && end < word.size(); ++chars)
                    end += std::min(utf8Length(static_cast<unsigned char>(word[end])), word.size() - end);
                on_word(word.substr(at, end - at).c_str());
                at = end;
            }
        }
        word.clear();
        wordChars = 0;
    };
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // At least 1 and never past the end, so the loop advances and a truncated last character
        // stays within the text.
        size_t length = std::min(utf8Length(c), s.size() - i);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            flush();
            // Each white space character is passed on by itself and unchanged, so two spaces make
            // two calls and a line feed remains recognisable.
            char space[2] = {static_cast<char>(c), 0};
            on_space(space);
        } else {
            std::uint32_t cp = codePointAt(s, i, length);
            if (cp >= 0x4E00 && cp <= 0x9FCC) {
                // The word before an ideograph must go out first to keep the order: "ab中c" gives
                // "ab", "中" and "c". Kana lie outside this range and gather into words like
                // letters.
                flush();
                on_word(std::string(s.substr(i, length)).c_str());
            } else {
                word.append(s.substr(i, length));
                ++wordChars;
            }
        }
        i += length;
    }
    // The last word has no white space after it to send it out. Null or empty text reaches this
    // point with no word and makes no calls.
    flush();
}

}  // namespace kivo

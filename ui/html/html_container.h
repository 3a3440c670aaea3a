#pragma once
// The view's side of the layout engine: the document container through which litehtml asks for fonts,
// text measuring and drawing, images, clips, the viewport and the media features. Only the HTML view's own
// files include this.

#include <litehtml/litehtml.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/canvas.h"
#include "ui/html/html_view.h"

namespace kivo {

class HtmlView;

// The font handle the layout engine keeps for us.
struct HtmlFont {
    FontSpec spec;
    int decoration = 0;  // TextDecoration flags
    float ascent = 0;
    std::unordered_map<std::string, int> widths;  // measured words: documents repeat most of theirs
};

// The family a CSS font-family list resolves to: the first generic name in it (mapped to the system's
// families), else the first installed family, else the system's sans-serif family.
std::string resolveFontFamily(const std::string& list);

// The largest font size drawn, in CSS pixels: hostile mail asks for millions.
inline constexpr int kMaxFontSize = 400;
// The most fonts one document makes (family, size, weight and style apart); past it each further font is
// the nearest one the document already has. Every font costs a face, its glyphs and a font match.
inline constexpr size_t kMaxDocumentFonts = 48;

class HtmlContainer : public litehtml::document_container {
public:
    explicit HtmlContainer(HtmlView& view) : view(view) {}
    virtual ~HtmlContainer() = default;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override {}
    void set_base_url(const litehtml::tchar_t* base_url) override {}
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

    // Drawing a picture into a background layer (html_images.cpp).
    void drawImage(const litehtml::background_paint& bg);

    // Lets the canvas go of the fonts the document made (its document is gone).
    void releaseFonts();
    // Draws the words of the line being drawn, in their visual order (see bidi_line.h). Every other drawing
    // operation draws them first, so what is drawn keeps its order.
    void flushText();
    void discardText() { pending.clear(); }

private:
    struct PendingText {
        TextRun run;
        HtmlFont* font;
        litehtml::web_color color;
    };
    void drawRun(PendingText& text, bool bidi, bool rtl);
    void fillLayer(const litehtml::background_paint& bg, Color c);
    // The font a document gets for a description: one it has already, or a new one while it has fewer
    // than kMaxDocumentFonts, or else the nearest it has.
    const std::pair<const FontSpec, FontMetrics>& documentFont(const FontSpec& wanted);

    HtmlView& view;
    std::map<FontSpec, FontMetrics> fonts;  // the fonts the current document made, with their metrics
    std::vector<PendingText> pending;       // the words of the line being drawn
};

}  // namespace kivo

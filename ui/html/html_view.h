#pragma once
// The view that shows one HTML document (an HTML mail body, or a plain-text body made into HTML) inside a
// window: the layout engine (litehtml) lays it out, and the view draws it through the window's Canvas,
// records the text runs it drew (for selection and copying), passes the mouse on and loads its images.
//
// Two coordinate spaces meet here. Document units are the layout engine's CSS pixels; the view draws the
// document scaled by `scale` (1 unless mail much wider than the pane is shrunk), so view units (the
// window's DIPs) are document units times `scale`.
//
// Everything runs on the UI thread, except the remote image fetches (see html_image.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/html/html_image.h"

namespace litehtml {
class document;
}

namespace kivo {

class HtmlContainer;

// One drawn piece of text, in document units (edges, not width and height), exactly as the layout engine
// gave it.
struct TextRun {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    std::string text;
};

class HtmlView {
public:
    HtmlView(Canvas& canvas, std::function<void()> onImageReady);
    ~HtmlView();
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    // Replaces the document. cidImages (content id to the bytes of an inline image) is taken over.
    void setHtml(const std::string& html, std::map<std::string, std::string> cidImages, bool allowRemote);
    // Lays the document out for a width in view units; its height in view units, 0 without a document.
    float layout(float width);
    // The width of the document as drawn, in view units: the pane's width, or more when even the smallest
    // scale leaves the content wider (the owner then scrolls sideways, drawing at a negative x).
    float contentWidth() const;
    // Draws the document with its top-left at (x, y), limited to the clip; between beginDraw and endDraw.
    void draw(float x, float y, Rect clip);

    // The mouse, with points in view units relative to the document's top-left corner as drawn. Each
    // returns true when something changed its look (the caller repaints).
    bool mouseMove(float x, float y);
    bool mouseDown(float x, float y);
    bool mouseUp(float x, float y);  // may call onLink
    void mouseLeave();

    // Selection.
    void beginSelection(float x, float y);
    bool extendSelection(float x, float y);
    bool selectWordAt(float x, float y);
    void selectAll();
    std::string selectedText();
    // The href of the link under the point, "" when there is none; as written in the HTML.
    std::string linkAt(float x, float y);

    // Images (html_images.cpp).
    std::shared_ptr<HtmlImage> imageFor(const std::string& url);
    void startFetch(const std::string& url);

    // Members, in order.
    std::function<void(const std::string&)> onLink;
    std::vector<TextRun> runs;                   // drawn by the latest draw, in drawing order
    std::vector<TextRun>* collecting = nullptr;  // set only while selectedText collects runs
    bool selecting = false;
    bool runLit = false;  // the run drawn just before was highlighted
    float lastRight = 0;
    float lastTop = 0;
    float selStart[2] = {0, 0};
    float selEnd[2] = {0, 0};
    Color selectionColor{59 / 255.0f, 130 / 255.0f, 246 / 255.0f, 0.3f};
    Canvas* canvas;
    std::function<void()> onImageReady;  // called on a fetch thread
    std::shared_ptr<litehtml::document> doc;
    float width = 600;
    // The width of the pane the document is shown in (view units), at which its media queries are
    // evaluated. Every layout sets it; an owner that knows the pane's width before setHtml sets it first,
    // so the document is made for that width at once.
    float paneWidth = 600;
    float scale = 1;
    bool fromText = false;
    bool allowRemote = true;
    int remoteCount = 0;
    std::string cursor = "auto";
    std::map<std::string, std::string> cidImages;
    // The current document's pictures and its liveness, shared with its fetches; every document gets new
    // ones, and `alive` turns false when the document is replaced or the view destroyed.
    std::shared_ptr<std::mutex> imageLock;
    std::shared_ptr<std::map<std::string, std::shared_ptr<HtmlImage>>> images;
    std::shared_ptr<std::atomic<bool>> alive;
    std::set<std::string> requested;
    int clipDepth = 0;
    // Decoded image bytes of the current document, shared with its fetches (see html_image.h).
    std::shared_ptr<ImageBudget> budget;

    // The selection test of one run (shared by drawing and copying).
    bool runSelected(const TextRun& run) const;

private:
    // Makes the document from `source`.
    void build();

    std::string source;  // the HTML the document is made from, as prepared by setHtml
    std::unique_ptr<HtmlContainer> container;
};

}  // namespace kivo

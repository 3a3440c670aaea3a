#include "ui/html/html_elements.h"

#include <litehtml/el_anchor.h>
#include <litehtml/el_base.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_link.h>
#include <litehtml/el_para.h>
#include <litehtml/el_script.h>
#include <litehtml/el_style.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_title.h>
#include <litehtml/el_tr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/html/html_container.h"

namespace kivo {

namespace {

// Every element's computed font size is kept within what is drawn, before its line height and the lengths
// in em of it and its children are worked out from it.
template <class Base>
class Bounded : public Base {
public:
    using Base::Base;
    void init_font() override {
        Base::init_font();
        this->m_font_size = std::clamp(this->m_font_size, 1, kMaxFontSize);
    }
};

class LineBreak : public Bounded<litehtml::el_break> {
public:
    using Bounded::Bounded;
    bool blank = false;  // nothing stands on the line it ends

    int render(int x, int y, int maxWidth, bool secondPass) override {
        int width = Bounded::render(x, y, maxWidth, secondPass);
        if (blank) m_pos.height = std::max(m_pos.height, line_height());
        return width;
    }
};

// A list item numbers itself when first laid out, as the engine's own does (whose class it does not
// publish): "list_index" is the number in decimal, counted from the list's "start" over the li siblings
// before it. All items of a list are numbered in one pass over it.
class ListItem : public Bounded<litehtml::html_tag> {
public:
    using Bounded::Bounded;
    bool numbered = false;

    int render(int x, int y, int maxWidth, bool secondPass) override {
        if (!numbered && m_list_style_type >= litehtml::list_style_type_armenian) numberSiblings();
        return Bounded::render(x, y, maxWidth, secondPass);
    }

private:
    void numberSiblings() {
        litehtml::element::ptr list = parent();
        if (!list) return;
        const char* start = list->get_attr("start");
        int index = start ? std::atoi(start) : 1;
        for (size_t i = 0, n = list->get_children_count(); i < n; ++i) {
            litehtml::element::ptr child = list->get_child(static_cast<int>(i));
            const char* tag = child ? child->get_tagName() : nullptr;
            if (!tag || std::strcmp(tag, "li") != 0) continue;
            if (auto* item = dynamic_cast<ListItem*>(child.get()); item && !item->numbered) {
                item->set_attr("list_index", std::to_string(index).c_str());
                item->numbered = true;
            }
            ++index;
        }
    }
};

using Make = litehtml::element::ptr (*)(const std::shared_ptr<litehtml::document>&);

template <class E>
litehtml::element::ptr make(const std::shared_ptr<litehtml::document>& doc) {
    return std::make_shared<E>(doc);
}

bool isBlockLevel(litehtml::style_display d) {
    return d != litehtml::display_inline && d != litehtml::display_inline_block &&
           d != litehtml::display_inline_table && d != litehtml::display_none &&
           d != litehtml::display_inline_text;
}

}  // namespace

litehtml::element::ptr makeHtmlElement(const char* tag, const std::shared_ptr<litehtml::document>& doc) {
    // The engine's own classes for the tags it treats apart; a plain tag for the rest.
    static const std::pair<const char*, Make> kByTag[] = {
        {"br", make<LineBreak>},
        {"li", make<ListItem>},
        {"p", make<Bounded<litehtml::el_para>>},
        {"img", make<Bounded<litehtml::el_image>>},
        {"table", make<Bounded<litehtml::el_table>>},
        {"td", make<Bounded<litehtml::el_td>>},
        {"th", make<Bounded<litehtml::el_td>>},
        {"link", make<Bounded<litehtml::el_link>>},
        {"title", make<Bounded<litehtml::el_title>>},
        {"a", make<Bounded<litehtml::el_anchor>>},
        {"tr", make<Bounded<litehtml::el_tr>>},
        {"style", make<litehtml::el_style>},
        {"base", make<Bounded<litehtml::el_base>>},
        {"body", make<Bounded<litehtml::el_body>>},
        {"div", make<Bounded<litehtml::el_div>>},
        {"script", make<litehtml::el_script>},
        {"font", make<Bounded<litehtml::el_font>>},
    };
    if (!tag) return nullptr;
    for (const auto& [name, factory] : kByTag)
        if (std::strcmp(tag, name) == 0) return factory(doc);
    return std::make_shared<Bounded<litehtml::html_tag>>(doc);
}

void markBlankLineBreaks(const litehtml::element::ptr& root) {
    // Children in document order. A line runs on through inline elements; a break and the start and end
    // of every block end it; an inline block is one thing on its line, with lines of its own inside.
    enum Kind { kInline, kBlock, kInlineBlock };
    struct Frame {
        litehtml::element::ptr element;
        Kind kind;
        bool lineHasContent;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({root, kBlock, false});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.element->get_children_count()) {
            Kind kind = top.kind;
            bool content = top.lineHasContent;
            stack.pop_back();
            if (!stack.empty())
                stack.back().lineHasContent = kind == kInline ? content : kind == kInlineBlock;
            continue;
        }
        litehtml::element::ptr child = top.element->get_child(static_cast<int>(top.next++));
        if (!child) continue;
        litehtml::style_display display = child->get_display();
        if (display == litehtml::display_none) continue;
        Kind kind = isBlockLevel(display) ? kBlock
                    : display == litehtml::display_inline_block || display == litehtml::display_inline_table
                        ? kInlineBlock
                        : kInline;
        if (child->is_break()) {
            if (auto* br = dynamic_cast<LineBreak*>(child.get())) br->blank = !top.lineHasContent;
            top.lineHasContent = false;
        } else if (child->get_children_count() > 0) {
            stack.push_back({child, kind, kind == kInline && top.lineHasContent});
        } else if (kind != kInline) {
            top.lineHasContent = kind == kInlineBlock;
        } else if (!child->is_white_space()) {
            top.lineHasContent = true;
        }
    }
}

}  // namespace kivo

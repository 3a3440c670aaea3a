#include "ui/html/html_nesting.h"

#include <vector>

#include "core/ascii.h"
#include "core/text.h"
#include "ui/html/html_parse.h"

namespace kivo {

namespace {

bool isTablePart(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_COL:
            return true;
        default:
            return false;
    }
}

std::string tagNameOf(const GumboElement& e) {
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    GumboStringPiece name = e.original_tag;
    gumbo_tag_from_original_text(&name);
    return lower(std::string_view(name.data, name.length));
}

void appendEscaped(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += attribute ? "<" : "&lt;";
                break;
            case '>':
                out += attribute ? ">" : "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += *p;
        }
    }
}

// Attribute names the parser took from broken markup ("a\"b") would not read back the same.
bool plainName(const char* name) {
    if (!*name) return false;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (!isAsciiAlnum(c) && c != '-' && c != '_' && c != ':' && c != '.') return false;
    }
    return true;
}

struct Shape {
    int depth = 0;
    int tables = 0;
};

// The deepest element and the deepest table nesting of the tree.
Shape measure(const GumboNode* root) {
    return {deepestCount(root, [](GumboTag) { return true; }),
            deepestCount(root, [](GumboTag tag) { return tag == GUMBO_TAG_TABLE; })};
}

// Writes the tree out again, depth first without recursion.
std::string serialize(const GumboNode* root) {
    struct Frame {
        const GumboNode* node;
        int depth;
        int tables;     // tables on the path, this element included
        bool written;   // the start tag was written (so the end tag is due)
        bool rawText;   // inside style or another raw-text element
        unsigned next;  // next child to visit
    };
    std::string out = "<!DOCTYPE html>";
    std::vector<Frame> stack;
    stack.push_back({root, 1, 0, false, false, 0});
    bool first = true;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const GumboElement& e = f.node->v.element;
        if (first) {
            first = false;
            // Start tag: unwrapped past the depth limit, flattened past the table limit.
            bool keep = f.depth <= kLayoutDepthLimit;
            bool flat = isTablePart(e.tag) && f.tables > kTableDepthLimit;
            if (flat && (e.tag == GUMBO_TAG_COL || e.tag == GUMBO_TAG_COLGROUP)) keep = false;
            if (keep) {
                if (flat) {
                    out += "<div>";
                } else {
                    std::string name = tagNameOf(e);
                    out += '<';
                    out += name;
                    for (unsigned i = 0; i < e.attributes.length; ++i) {
                        auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                        if (!plainName(a->name)) continue;
                        out += ' ';
                        out += a->name;
                        out += "=\"";
                        appendEscaped(out, a->value, true);
                        out += '"';
                    }
                    out += '>';
                    if (isVoidElement(e.tag)) keep = false;  // no end tag
                }
            }
            f.written = keep;
            // Only inside its own start tag is raw text read back as text: written without it, markup
            // in a style would become elements, nested as deep as the mail likes.
            f.rawText =
                keep && (e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_XMP ||
                         e.tag == GUMBO_TAG_NOEMBED || e.tag == GUMBO_TAG_NOFRAMES ||
                         e.tag == GUMBO_TAG_IFRAME || e.tag == GUMBO_TAG_PLAINTEXT);
        }
        if (f.next < e.children.length) {
            auto* child = static_cast<const GumboNode*>(e.children.data[f.next++]);
            switch (child->type) {
                case GUMBO_NODE_ELEMENT:
                case GUMBO_NODE_TEMPLATE: {
                    int tables = f.tables + (child->v.element.tag == GUMBO_TAG_TABLE ? 1 : 0);
                    stack.push_back({child, f.depth + 1, tables, false, f.rawText, 0});
                    first = true;
                    break;
                }
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA:
                    if (f.rawText)
                        out += child->v.text.text;
                    else
                        appendEscaped(out, child->v.text.text, false);
                    break;
                default:  // comments, the document
                    break;
            }
            continue;
        }
        if (f.written) {
            bool flat = isTablePart(e.tag) && f.tables > kTableDepthLimit;
            out += flat ? std::string("</div>") : "</" + tagNameOf(e) + ">";
        }
        stack.pop_back();
    }
    return out;
}

}  // namespace

std::string boundHtmlNesting(std::string html) {
    HtmlParse parse(html);
    if (!parse.root()) return html;
    Shape shape = measure(parse.root());
    if (shape.depth <= kLayoutDepthLimit && shape.tables <= kTableDepthLimit) return html;
    return serialize(parse.root());
}

}  // namespace kivo

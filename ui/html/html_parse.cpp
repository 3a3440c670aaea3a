/*
 * Parses HTML into a gumbo tree that is freed with its wrapper object, and tells which tags take
 * no end tag.
 */
#include "ui/html/html_parse.h"

namespace kivo {

HtmlParse::HtmlParse(std::string_view html) : options(kGumboDefaultOptions) {
    options.max_errors = 0;
    // The tree's original_tag pieces point into html instead of copying it, so the caller's buffer
    // must outlive this object.
    output = gumbo_parse_with_options(&options, html.data(), html.size());
}

HtmlParse::~HtmlParse() {
    // Takes the options of the parse because they carry the matching deallocator.
    if (output) gumbo_destroy_output(&options, output);
}

// serialize() writes no end tag for these: one written for br would be read back as a second line
// break.
bool isVoidElement(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_WBR:
            return true;
        default:
            return false;
    }
}

}  // namespace kivo

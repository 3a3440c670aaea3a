/*
 * Parses HTML with Gumbo, keeps the tree and frees it with the options that built it.
 */
#include "ui/html_parse.h"

namespace kivo {

HtmlParse::HtmlParse(std::string_view html) : options(kGumboDefaultOptions) {
    options.max_errors = 0;
    output = gumbo_parse_with_options(&options, html.data(), html.size());
}

HtmlParse::~HtmlParse() {
    if (output) gumbo_destroy_output(&options, output);
}

}  // namespace kivo

#pragma once
// One HTML5 parse of a mail body with gumbo, for the program's own looks at the tree (how deep it nests,
// how deeply its tables nest). Parse errors are not recorded: gumbo copies the whole stack of open elements
// into every error, which on hostile mail costs seconds and gigabytes.

#include <gumbo.h>

#include <string_view>

namespace kivo {

class HtmlParse {
public:
    explicit HtmlParse(std::string_view html);
    ~HtmlParse();
    HtmlParse(const HtmlParse&) = delete;
    HtmlParse& operator=(const HtmlParse&) = delete;

    // The document's root element (html); null when gumbo gave no tree.
    const GumboNode* root() const { return output ? output->root : nullptr; }

private:
    GumboOptions options;
    GumboOutput* output = nullptr;
};

// Elements that never have content or an end tag (br, img, meta, ...).
bool isVoidElement(GumboTag tag);

// Walks the elements below `root` in document order without recursion, calling visit(node, depth) for
// each element (the root has depth 1). Text, comments and the rest are passed over.
template <typename Visit>
void walkElements(const GumboNode* root, Visit&& visit);

// The most elements that count(tag) accepts on any one path down from `root` (the root included).
template <typename Count>
int deepestCount(const GumboNode* root, Count&& count);

}  // namespace kivo

#include <algorithm>
#include <utility>
#include <vector>

namespace kivo {

template <typename Visit>
void walkElements(const GumboNode* root, Visit&& visit) {
    if (!root || root->type != GUMBO_NODE_ELEMENT) return;
    std::vector<std::pair<const GumboNode*, int>> stack;
    stack.emplace_back(root, 1);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        visit(node, depth);
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack.emplace_back(child, depth + 1);
        }
    }
}

template <typename Count>
int deepestCount(const GumboNode* root, Count&& count) {
    int deepest = 0;
    std::vector<int> path;  // path[d]: the counted elements from the root down to depth d
    walkElements(root, [&](const GumboNode* node, int depth) {
        path.resize(static_cast<size_t>(depth) + 1);
        int here = path[static_cast<size_t>(depth) - 1] + (count(node->v.element.tag) ? 1 : 0);
        path[static_cast<size_t>(depth)] = here;
        deepest = std::max(deepest, here);
    });
    return deepest;
}

}  // namespace kivo

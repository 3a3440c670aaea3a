/*
 * Builds the index in two steps: add() numbers each distinct text and notes its uses, then
 * finish() sorts the texts, packs them into one string and groups the items by text. finish() also
 * empties the builder.
 */
#include "app/suggestions/prefix_index.h"

#include "core/order_by_text.h"

namespace kivo {

void PrefixIndex::Builder::add(std::string_view text, uint32_t item) {
    auto found = distinct_.find(text);
    if (found == distinct_.end()) {
        found = distinct_.emplace(std::string(text), static_cast<uint32_t>(texts_.size())).first;
        // The view stays valid as the map grows, since an unordered_map does not move its keys
        // when it rehashes.
        texts_.push_back(found->first);
    }
    uses_.emplace_back(found->second, item);
}

PrefixIndex PrefixIndex::Builder::finish() {
    PrefixIndex index;
    const auto count = static_cast<uint32_t>(texts_.size());
    const std::vector<uint32_t> order = orderByText(count, [&](uint32_t t) { return texts_[t]; });
    std::vector<uint32_t> place(count);
    index.textStarts_.reserve(size_t(count) + 1);
    for (uint32_t p = 0; p < count; ++p) {
        place[order[p]] = p;
        index.textStarts_.push_back(index.texts_.size());
        index.texts_ += texts_[order[p]];
    }
    index.textStarts_.push_back(index.texts_.size());
    // The items grouped by their text's place: a counting sort, which keeps the order they came in.
    index.firstItem_.assign(size_t(count) + 1, 0);
    // Counts go one slot late so that the sums below become starts: 2, 1 and 3 uses give 0, 2, 1,
    // 3 and then 0, 2, 3, 6.
    for (const auto& [text, item] : uses_) ++index.firstItem_[place[text] + 1];
    for (size_t p = 1; p < index.firstItem_.size(); ++p) index.firstItem_[p] += index.firstItem_[p - 1];
    // Moving write positions, kept apart so the starts in firstItem_ stay intact.
    std::vector<uint32_t> next(index.firstItem_.begin(), index.firstItem_.end() - 1);
    index.items_.resize(uses_.size());
    for (const auto& [text, item] : uses_) index.items_[next[place[text]]++] = item;
    distinct_.clear();
    texts_.clear();
    uses_.clear();
    return index;
}

}  // namespace kivo

#pragma once
// Which items have a text that begins with a given prefix: each distinct text once, in byte order, with
// the items that carry it. Many items share a text (a first name, a surname), so the index sorts far fewer
// texts than it holds items.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo {

class PrefixIndex {
public:
    class Builder {
    public:
        void add(std::string_view text, uint32_t item);
        PrefixIndex finish();

    private:
        struct Hash {
            using is_transparent = void;
            size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
        };
        std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> distinct_;
        std::vector<std::string_view> texts_;              // by first appearance; views of distinct_'s keys
        std::vector<std::pair<uint32_t, uint32_t>> uses_;  // (distinct text, item)
    };

    // Calls visit(item) for every item whose text begins with `prefix`, texts in byte order, the items of
    // one text in the order they were added.
    template <class Visit>
    void forEachStartingWith(std::string_view prefix, Visit&& visit) const {
        size_t lo = 0, hi = textStarts_.empty() ? 0 : textStarts_.size() - 1;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            (text(mid) < prefix ? lo = mid + 1 : hi = mid);
        }
        for (size_t t = lo; t + 1 < textStarts_.size() && text(t).substr(0, prefix.size()) == prefix; ++t)
            for (uint32_t u = firstItem_[t]; u < firstItem_[t + 1]; ++u) visit(items_[u]);
    }

private:
    std::string_view text(size_t t) const {
        return std::string_view(texts_).substr(textStarts_[t], textStarts_[t + 1] - textStarts_[t]);
    }

    std::string texts_;                // the distinct texts in byte order, one after another
    std::vector<size_t> textStarts_;   // where each begins, and the end
    std::vector<uint32_t> firstItem_;  // each text's first item in items_, and the end
    std::vector<uint32_t> items_;
};

}  // namespace kivo

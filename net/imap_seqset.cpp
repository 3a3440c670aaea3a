/*
 * Turns UID lists into sequence-set text and reads such text back in two ways. listUids writes out
 * each number in order under a cap and fails on bad text; SequenceSet keeps only ranges, so an
 * open-ended set stays small, and on bad text accepts every number. Both readers treat a lone
 * number as a range with equal ends.
 */
#include "net/imap_seqset.h"

#include <algorithm>
#include <iterator>

#include "core/text.h"

namespace kivo {

std::string uidSet(std::vector<uint64_t>& uids) {
    std::sort(uids.begin(), uids.end());
    // Duplicates must go before runs are sought: a repeated UID is not one more than its
    // neighbour, so 3, 3, 4 would give "3,3:4".
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string set;
    for (size_t i = 0; i < uids.size();) {
        size_t last = i;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
        if (!set.empty()) set += ',';
        set += std::to_string(uids[i]);
        if (last > i) {
            set += ':';
            set += std::to_string(uids[last]);
        }
        i = last + 1;
    }
    return set;
}

namespace {

bool readEnd(std::string_view text, uint64_t star, uint64_t& out) {
    if (text == "*") {
        out = star;
        return true;
    }
    return parseUint(text, out);
}

}  // namespace

bool listUids(std::string_view set, size_t most, std::vector<uint64_t>& out) {
    out.clear();
    // With <= an empty set, or the empty item after a trailing comma, still reaches the parser.
    for (size_t at = 0; at <= set.size();) {
        size_t comma = set.find(',', at);
        if (comma == std::string_view::npos) comma = set.size();
        const std::string_view item = set.substr(at, comma - at);
        const size_t colon = item.find(':');
        uint64_t first = 0, last = 0;
        const bool ok = colon == std::string_view::npos ? parseUint(item, first) && parseUint(item, last)
                                                        : parseUint(item.substr(0, colon), first) &&
                                                              parseUint(item.substr(colon + 1), last);
        if (!ok || first == 0 || last == 0) return false;
        // Counted before it is written out, so a range of billions costs nothing.
        const uint64_t count = (first <= last ? last - first : first - last) + 1;
        // This check keeps out.size() at or below most, so the subtraction cannot wrap; first and
        // last being at least 1 keeps count from overflowing.
        if (count > most - out.size()) return false;
        for (uint64_t uid = first;; uid = first <= last ? uid + 1 : uid - 1) {
            out.push_back(uid);
            if (uid == last) break;
        }
        at = comma + 1;
    }
    return true;
}

SequenceSet::SequenceSet(std::string_view set, uint64_t star) {
    for (size_t at = 0; at <= set.size();) {
        size_t comma = set.find(',', at);
        if (comma == std::string_view::npos) comma = set.size();
        const std::string_view item = set.substr(at, comma - at);
        const size_t colon = item.find(':');
        uint64_t first = 0, last = 0;
        const bool ok =
            colon == std::string_view::npos
                ? readEnd(item, star, first) && readEnd(item, star, last)
                : readEnd(item.substr(0, colon), star, first) && readEnd(item.substr(colon + 1), star, last);
        if (!ok) {
            all_ = true;
            ranges_.clear();
            return;
        }
        // Ordering the ends matters for * too: 9:* with star 4 becomes 4 to 9.
        ranges_.emplace_back(std::min(first, last), std::max(first, last));
        at = comma + 1;
    }
    // Sorted and merged, so that a number is looked up in one search.
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& range : ranges_) {
        // Adjacent ranges such as 1-3 and 4-5 stay apart; the lookup only needs that none overlap.
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    ranges_ = std::move(merged);
}

bool SequenceSet::contains(uint64_t n) const {
    if (all_) return true;
    // The last range that begins at or below n.
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                                  [](uint64_t value, const auto& range) { return value < range.first; });
    // With ranges 1-3 and 5-9, n = 4 stops at 5-9, steps back to 1-3 and fails as 4 > 3. begin()
    // means no range starts at or below n.
    return after != ranges_.begin() && n <= std::prev(after)->second;
}

}  // namespace kivo

#include "app/suggestions/suggestion_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include "core/ascii.h"
#include "core/order_by_text.h"
#include "core/search_fold.h"
#include "core/text.h"
#include "format/contact_emails.h"
#include "store/store.h"

namespace kivo {

namespace {

// Stored headers read per hold of the store's lock.
constexpr int32_t kRowsPerPage = 2000;

// A contact ranks above every other candidate; how often mail showed an address counts up to a cap.
constexpr int32_t kContactBonus = 100000;
constexpr int32_t kFrequencyCap = 999;

bool isNoReply(std::string_view key) {
    return key.find("noreply") != std::string_view::npos || key.find("no-reply") != std::string_view::npos ||
           key.find("donotreply") != std::string_view::npos;
}

int32_t addCapped(int32_t score, int32_t weight) {
    return score > INT32_MAX - weight ? INT32_MAX : score + weight;
}

}  // namespace

SuggestionBuilder::SuggestionBuilder(const SuggestionSources& sources)
    : slots_(1024), sentFolders_(sources.sentFolders) {
    for (const std::string& own : sources.ownAddresses) own_.push_back(lower(own));
}

std::string_view SuggestionBuilder::key(uint32_t entry) const {
    return std::string_view(keys_).substr(tallies_[entry].keyStart, tallies_[entry].keyLength);
}

void SuggestionBuilder::grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (uint32_t entry = 0; entry < tallies_.size(); ++entry) {
        const uint64_t hash = tallies_[entry].hash;
        size_t at = hash & mask;
        while (slots_[at].entry != 0) at = (at + 1) & mask;
        slots_[at] = Slot{uint32_t(hash >> 32), entry + 1};
    }
}

uint32_t SuggestionBuilder::entryFor(uint64_t hash, std::string_view wanted, bool& made) {
    made = false;
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at].entry != 0; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.check == uint32_t(hash >> 32) && key(slot.entry - 1) == wanted) return slot.entry - 1;
    }
    made = true;
    Tally& tally = tallies_.emplace_back();
    tally.hash = hash;
    tally.keyStart = keys_.size();
    tally.keyLength = static_cast<uint32_t>(wanted.size());
    keys_ += wanted;
    spellings_ += wanted;
    const auto entry = static_cast<uint32_t>(tallies_.size() - 1);
    slots_[at] = Slot{uint32_t(hash >> 32), entry + 1};
    // At most half full, so probes stay short.
    if (tallies_.size() * 2 > slots_.size()) grow();
    return entry;
}

void SuggestionBuilder::setName(Tally& tally, std::string_view name) {
    tally.nameStart = names_.size();
    tally.nameLength = static_cast<uint32_t>(name.size());
    names_ += name;
}

void SuggestionBuilder::addContact(const Contact& contact) {
    if (contact.deleted) return;
    for (const std::string& address : contactEmails(contact)) {
        const std::string key = lower(address);
        bool made = false;
        const uint32_t entry = entryFor(std::hash<std::string_view>{}(key), key, made);
        Tally& tally = tallies_[entry];
        // The contact's spelling: as long as the key, so it takes the same place.
        spellings_.replace(tally.keyStart, tally.keyLength, address);
        setName(tally, contact.name);
        tally.score = addCapped(tally.score, kContactWeight);
        tally.isContact = true;
    }
}

void SuggestionBuilder::collectAddress(std::string_view name, std::string_view address, int32_t weight) {
    const std::string_view trimmed = trimView(address);
    if (trimmed.empty() || trimmed.find('@') == std::string_view::npos) return;
    const size_t keyStart = seenKeys_.size();
    seenKeys_ += trimmed;
    for (size_t i = keyStart; i < seenKeys_.size(); ++i)
        if (seenKeys_[i] >= 'A' && seenKeys_[i] <= 'Z')
            seenKeys_[i] = static_cast<char>(seenKeys_[i] - 'A' + 'a');
    const std::string_view key = std::string_view(seenKeys_).substr(keyStart);
    if (std::find(own_.begin(), own_.end(), key) != own_.end()) {
        seenKeys_.resize(keyStart);
        return;
    }
    if (isNoReply(key)) weight = 0;
    seen_.push_back(Seen{name, trimmed, weight, std::hash<std::string_view>{}(key), keyStart, key.size()});
}

void SuggestionBuilder::collect(int64_t accountId, std::string_view folder, std::string_view from,
                                std::string_view to) {
    auto sent = sentFolders_.find(accountId);
    if (sent != sentFolders_.end() && sent->second == folder) {
        forEachAddress(to, [&](std::string_view name, std::string_view address) {
            collectAddress(name, address, kSentToWeight);
        });
        return;
    }
    forEachAddress(from, [&](std::string_view name, std::string_view address) {
        collectAddress(name, address, kFromWeight);
    });
    forEachAddress(
        to, [&](std::string_view name, std::string_view address) { collectAddress(name, address, 0); });
}

void SuggestionBuilder::countCollected() {
    // Most of the time goes to waiting for memory: the table, the tallies and the keys of a large
    // mailbox are far bigger than the processor's caches. So the slot of the address counted some steps
    // later is fetched ahead, then its tally, then its key.
    constexpr size_t kSlotAhead = 24, kTallyAhead = 12, kKeyAhead = 6;
    const size_t count = seen_.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t mask = slots_.size() - 1;
        if (i + kSlotAhead < count) __builtin_prefetch(&slots_[seen_[i + kSlotAhead].hash & mask]);
        if (i + kTallyAhead < count) {
            const Slot& slot = slots_[seen_[i + kTallyAhead].hash & mask];
            if (slot.entry != 0) __builtin_prefetch(&tallies_[slot.entry - 1]);
        }
        if (i + kKeyAhead < count) {
            const Slot& slot = slots_[seen_[i + kKeyAhead].hash & mask];
            if (slot.entry != 0) __builtin_prefetch(keys_.data() + tallies_[slot.entry - 1].keyStart);
        }
        const Seen& seen = seen_[i];
        const std::string_view key = std::string_view(seenKeys_).substr(seen.keyStart, seen.keyLength);
        bool made = false;
        const uint32_t entry = entryFor(seen.hash, key, made);
        Tally& tally = tallies_[entry];
        if (made) spellings_.replace(tally.keyStart, tally.keyLength, seen.address);
        if (!tally.isContact) {
            const std::string_view shown = trimView(seen.name);
            // Names seen on mail the user sent win over the names senders give themselves.
            if ((tally.nameLength == 0 && !shown.empty()) ||
                (seen.weight > 1 && tally.nameLength < shown.size()))
                setName(tally, shown);
        }
        tally.score = addCapped(tally.score, seen.weight);
    }
    seen_.clear();
    seenKeys_.clear();
}

void SuggestionBuilder::addHeader(int64_t accountId, std::string_view folder, std::string_view from,
                                  std::string_view to) {
    collect(accountId, folder, from, to);
    countCollected();
}

void SuggestionBuilder::addHeaders(const std::vector<AddressRow>& rows) {
    for (const AddressRow& row : rows) collect(row.accountId, row.folder, row.from, row.to);
    countCollected();
}

SuggestionCache SuggestionBuilder::finish() {
    SuggestionCache cache;
    const auto n = static_cast<uint32_t>(tallies_.size());
    auto nameOf = [&](uint32_t from) {
        return std::string_view(names_).substr(tallies_[from].nameStart, tallies_[from].nameLength);
    };
    const std::vector<uint32_t> order = orderByText(n, [&](uint32_t i) { return key(i); });
    // Where each entry lands in address order.
    std::vector<uint32_t> position(n);
    for (uint32_t i = 0; i < n; ++i) position[order[i]] = i;

    // The folded names and their words, in the order the entries were made (so memory is read in order).
    PrefixIndex::Builder names, words;
    std::string folded;
    for (uint32_t from = 0; from < n; ++from) {
        const uint32_t i = position[from];
        folded = searchFold(nameOf(from));
        names.add(folded, i);
        const std::string_view text = folded;
        for (size_t p = 0; p < text.size();) {
            while (p < text.size() && isAsciiSpace(text[p])) ++p;
            size_t end = p;
            while (end < text.size() && !isAsciiSpace(text[end])) ++end;
            if (end > p) words.add(text.substr(p, end - p), i);
            p = end;
        }
    }
    cache.names_ = names.finish();
    cache.words_ = words.finish();

    // The entries in address order, with their weights, and their keys in that order. Reading the
    // tallies in this order jumps all over memory, so each is fetched some steps ahead, and its texts a
    // few steps after that.
    cache.entries_.reserve(n);
    cache.weights_.reserve(n);
    std::string sortedKeys;
    sortedKeys.reserve(keys_.size());
    std::vector<size_t> sortedKeyStarts;
    sortedKeyStarts.reserve(size_t(n) + 1);
    constexpr uint32_t kTallyAhead = 16, kTextAhead = 8;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + kTallyAhead < n) __builtin_prefetch(&tallies_[order[i + kTallyAhead]]);
        if (i + kTextAhead < n) {
            const Tally& ahead = tallies_[order[i + kTextAhead]];
            __builtin_prefetch(keys_.data() + ahead.keyStart);
            __builtin_prefetch(spellings_.data() + ahead.keyStart);
            __builtin_prefetch(names_.data() + ahead.nameStart);
        }
        const uint32_t from = order[i];
        const Tally& tally = tallies_[from];
        Suggestion s;
        s.name = nameOf(from);
        s.email = std::string_view(spellings_).substr(tally.keyStart, tally.keyLength);
        s.score = tally.score;
        s.isContact = tally.isContact;
        cache.weights_.push_back((s.isContact ? kContactBonus : 0) +
                                 std::min(s.score % kContactWeight, kFrequencyCap));
        cache.entries_.push_back(std::move(s));
        sortedKeyStarts.push_back(sortedKeys.size());
        sortedKeys += key(from);
    }
    sortedKeyStarts.push_back(sortedKeys.size());

    // The addresses by falling weight, those of one weight in address order: a counting sort, as weights
    // are small numbers.
    constexpr int32_t kHeaviest = kContactBonus + kFrequencyCap;
    std::vector<uint32_t> next(kHeaviest + 2, 0);
    for (int32_t weight : cache.weights_) {
        ++next[size_t(kHeaviest - weight) + 1];
        if (weight >= kContactBonus) ++cache.contactPlaces_;
    }
    for (size_t w = 1; w < next.size(); ++w) next[w] += next[w - 1];
    cache.placeEntry_.resize(n);
    for (uint32_t entry = 0; entry < n; ++entry)
        cache.placeEntry_[next[size_t(kHeaviest - cache.weights_[entry])]++] = entry;
    cache.entryPlace_.resize(n);
    cache.emailStarts_.reserve(size_t(n) + 1);
    cache.emails_.reserve(sortedKeys.size() + n);
    for (uint32_t place = 0; place < n; ++place) {
        const uint32_t entry = cache.placeEntry_[place];
        cache.entryPlace_[entry] = place;
        cache.emailStarts_.push_back(cache.emails_.size());
        cache.emails_.append(sortedKeys, sortedKeyStarts[entry],
                             sortedKeyStarts[entry + 1] - sortedKeyStarts[entry]);
        cache.emails_ += '\0';
    }
    cache.emailStarts_.push_back(cache.emails_.size());

    slots_.assign(1024, Slot{});
    tallies_.clear();
    keys_.clear();
    spellings_.clear();
    names_.clear();
    return cache;
}

std::string_view SuggestionCache::email(uint32_t entry) const {
    const uint32_t place = entryPlace_[entry];
    return std::string_view(emails_).substr(emailStarts_[place],
                                            emailStarts_[place + 1] - emailStarts_[place] - 1);
}

std::vector<Suggestion> SuggestionCache::match(std::string_view query, size_t limit) const {
    const std::string f = searchFold(trimView(query));
    if (f.empty() || limit == 0 || entries_.empty()) return {};
    const auto n = static_cast<uint32_t>(entries_.size());

    // The tier of each entry that matched: 3 the address or name begins with f, 2 a word of the name
    // does, 1 (from three bytes on) the address holds it.
    std::vector<uint8_t> tier(n, 0);
    std::vector<uint32_t> hits;
    auto mark = [&](uint32_t i, uint8_t t) {
        if (tier[i] == 0) hits.push_back(i);
        tier[i] = std::max(tier[i], t);
    };

    // Entries are in address order: the addresses beginning with f are one run.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (email(mid) < f ? lo = mid + 1 : hi = mid);
    }
    for (uint32_t i = lo; i < n && email(i).starts_with(f); ++i) mark(i, 3);
    names_.forEachStartingWith(f, [&](uint32_t i) { mark(i, 3); });
    words_.forEachStartingWith(f, [&](uint32_t i) { mark(i, 2); });

    // Inside addresses, heaviest first: among entries matched only here, the first `limit` found are the
    // best, so the search stops there. With `limit` better matches found already, only a contact can
    // still rank among them, so the search stays among the contacts.
    if (f.size() >= 3) {
        const char* base = emails_.data();
        const char* end = base + (hits.size() >= limit ? emailStarts_[contactPlaces_] : emails_.size());
        const char* from = base;
        size_t place = 0, found = 0;
        while (from < end && found < limit) {
            auto* at = static_cast<const char*>(memmem(from, size_t(end - from), f.data(), f.size()));
            if (!at) break;
            const size_t pos = size_t(at - base);
            // The address holding the match: found moving forward, as matches only move forward.
            size_t step = 1;
            while (place + step < n && emailStarts_[place + step] <= pos) step *= 2;
            place = size_t(std::upper_bound(
                               emailStarts_.begin() + ptrdiff_t(place),
                               emailStarts_.begin() + ptrdiff_t(std::min<size_t>(place + step, n) + 1), pos) -
                           emailStarts_.begin()) -
                    1;
            // A match running over the closing zero byte is not inside one address.
            if (pos + f.size() >= emailStarts_[place + 1]) {
                from = at + 1;
                continue;
            }
            const uint32_t entry = placeEntry_[place];
            if (tier[entry] == 0) {
                mark(entry, 1);
                ++found;
            }
            from = base + emailStarts_[place + 1];
        }
    }

    auto rank = [&](uint32_t i) { return tier[i] * 1000 + weights_[i]; };
    auto better = [&](uint32_t a, uint32_t b) {
        const int32_t ra = rank(a), rb = rank(b);
        return ra != rb ? ra > rb : a < b;
    };
    const size_t count = std::min(limit, hits.size());
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count), hits.end(), better);
    std::vector<Suggestion> out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) out.push_back(entries_[hits[k]]);
    return out;
}

std::optional<SuggestionCache> buildSuggestionCache(Store& store, const SuggestionSources& sources,
                                                    const std::atomic<bool>& alive) {
    SuggestionBuilder builder(sources);
    for (const Contact& contact : store.contacts()) builder.addContact(contact);
    int64_t after = 0;
    for (;;) {
        if (!alive) return std::nullopt;
        std::vector<AddressRow> page = store.addressRows(after, kRowsPerPage);
        if (page.empty()) break;
        builder.addHeaders(page);
        after = page.back().row;
    }
    if (!alive) return std::nullopt;
    return builder.finish();
}

}  // namespace kivo

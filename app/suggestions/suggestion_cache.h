#pragma once
// Recipient suggestions: every address of the address book and of the stored message headers (the
// user's own mailboxes left out), weighted by how often the user wrote to or heard from it, and ranked
// for each typed fragment. Building reads the whole header table, so it runs on a worker and the main
// window keeps the result; matching a keystroke only looks up the prepared indexes.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/suggestions/prefix_index.h"
#include "core/contact.h"
#include "store/store.h"
#include "windows/suggestion.h"

namespace kivo {

// What a build needs to know of the mailboxes: their own addresses (never suggested from mail) and each
// mailbox's Sent folder (mail the user wrote weighs more).
struct SuggestionSources {
    std::vector<std::string> ownAddresses;
    std::map<int64_t, std::string> sentFolders;  // mailbox id -> its folder with the role "sent"
};

// The weights of one address seen in a stored header.
inline constexpr int32_t kContactWeight = 5000;
inline constexpr int32_t kSentToWeight = 4;
inline constexpr int32_t kFromWeight = 1;

class SuggestionCache {
public:
    // Every candidate, in the order of its lower-cased address.
    const std::vector<Suggestion>& entries() const { return entries_; }
    // The best matches of a typed fragment, at most `limit`, best first; none for a blank fragment.
    std::vector<Suggestion> match(std::string_view query, size_t limit) const;

private:
    friend class SuggestionBuilder;
    std::string_view email(uint32_t entry) const;

    std::vector<Suggestion> entries_;
    // What an entry adds to its match's tier: 100000 for a contact, and how often mail showed it (at
    // most 999).
    std::vector<int32_t> weights_;
    // The lower-cased addresses, each closed by a zero byte, heaviest first (then in address order), so a
    // search inside addresses meets the best candidates first; emailStarts_ per place (and the end),
    // placeEntry_ and entryPlace_ between places and entries.
    std::string emails_;
    std::vector<size_t> emailStarts_;
    std::vector<uint32_t> placeEntry_;
    std::vector<uint32_t> entryPlace_;
    // The places of the contacts, which come first: past them a match inside an address ranks below
    // every match at the start of an address or a name.
    uint32_t contactPlaces_ = 0;
    // The entries by the beginnings of their folded names, and of each word of those names.
    PrefixIndex names_;
    PrefixIndex words_;
};

// Collects candidates one contact or stored header at a time, then sorts and indexes them.
class SuggestionBuilder {
public:
    explicit SuggestionBuilder(const SuggestionSources& sources);
    void addContact(const Contact& contact);
    // One stored header: its mailbox, folder and address lists in their stored form.
    void addHeader(int64_t accountId, std::string_view folder, std::string_view from, std::string_view to);
    // A page of stored headers, in order.
    void addHeaders(const std::vector<AddressRow>& rows);
    SuggestionCache finish();

private:
    // An address seen in a header, about to be counted: views into the header, and its lower-cased form
    // in seenKeys_.
    struct Seen {
        std::string_view name;
        std::string_view address;
        int32_t weight;
        uint64_t hash;
        size_t keyStart;
        size_t keyLength;
    };
    void collect(int64_t accountId, std::string_view folder, std::string_view from, std::string_view to);
    void collectAddress(std::string_view name, std::string_view address, int32_t weight);
    void countCollected();
    // The entry of a lower-cased address; `made` tells whether it is new.
    uint32_t entryFor(uint64_t hash, std::string_view key, bool& made);
    std::string_view key(uint32_t entry) const;
    void grow();

    // An open-addressing table from the lower-cased address to its entry: one probe and one comparison
    // of the key per address seen, whatever the number of candidates.
    struct Slot {
        uint32_t check = 0;  // the hash's upper half, to pass over most other keys without reading them
        uint32_t entry = 0;  // entry + 1; 0 for a free slot
    };
    std::vector<Slot> slots_;
    // Each candidate while counting: its key's hash, where its lower-cased address lies in keys_ (and its
    // spelling, as long, at the same place in spellings_), its name's place in names_, its score.
    struct Tally {
        uint64_t hash = 0;  // of the key, for growing the table without reading the keys
        size_t keyStart = 0;
        uint32_t keyLength = 0;
        int32_t score = 0;
        size_t nameStart = 0;
        uint32_t nameLength = 0;
        bool isContact = false;
    };
    std::vector<Tally> tallies_;
    std::string keys_;
    std::string spellings_;
    // Names as they were given; a name replaced by a better one stays behind unused.
    std::string names_;
    void setName(Tally& tally, std::string_view name);
    std::vector<Seen> seen_;
    std::string seenKeys_;
    std::vector<std::string> own_;
    std::map<int64_t, std::string> sentFolders_;
};

// Builds the cache from the store's live contacts and every stored header, reading the headers a page at
// a time; none when `alive` turned false meanwhile. Store errors pass.
std::optional<SuggestionCache> buildSuggestionCache(Store& store, const SuggestionSources& sources,
                                                    const std::atomic<bool>& alive);

}  // namespace kivo

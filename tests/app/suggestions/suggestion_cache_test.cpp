// Recipient suggestions over a real store: who is offered for a typed fragment, in what order, and what the
// build leaves out.

#include "app/suggestions/suggestion_cache.h"

#include <gtest/gtest.h>

#include <random>

#include "core/search_fold.h"
#include "core/text.h"
#include "store/store.h"
#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

// Stores contacts and message heads, builds a suggestion cache from them and compares its answers
// with the expected addresses. The fixture's tests write through contact() and mail() first and
// call build() afterwards, which reads the store and the shared sources. An entry carries a name,
// an address, a contact flag and a score that mail adds to; match() ranks entries for one query.
// The random test at the end uses no store: it feeds a SuggestionBuilder directly and holds the
// cache against PlainRanking, a linear scan over the same entries.
class SuggestionCacheTest : public StoreTest {
protected:
    SuggestionCacheTest() {
        me = addAccount("me@home.example");
        // Spelled unlike the account's own address, so leaving it out has to ignore case.
        sources.ownAddresses = {"Me@Home.example"};
        // Keyed by account id. Recipients of heads in this folder weigh 4 each, while a sender
        // elsewhere weighs 1.
        sources.sentFolders[me] = "Sent";
    }

    void contact(const std::string& name, const std::string& email, const std::string& other = "") {
        Contact c;
        c.name = name;
        c.email = email;
        c.otherEmails = other;
        store->saveContact(c);
    }

    // One stored header in the folder, with the given sender and recipients.
    void mail(const std::string& folder, std::vector<Address> from, std::vector<Address> to = {}) {
        // The counter runs on across folders, so no two heads of a test share a uid.
        MsgHead h = head(++uid);
        h.from = std::move(from);
        h.to = std::move(to);
        store->saveHeads(me, folder, {h});
    }

    SuggestionCache build() {
        // The flag a build watches for its owner's end. It stays true here because the build runs
        // to completion inside this call.
        std::atomic<bool> alive{true};
        auto cache = buildSuggestionCache(*store, sources, alive);
        EXPECT_TRUE(cache.has_value());
        // EXPECT_TRUE does not leave the function, so a failed build returns an empty cache
        // instead of reading an empty optional.
        return cache ? std::move(*cache) : SuggestionCache{};
    }

    static std::vector<std::string> emails(const std::vector<Suggestion>& list) {
        std::vector<std::string> out;
        for (const Suggestion& s : list) out.push_back(s.email);
        return out;
    }

    int64_t me = 0;
    uint64_t uid = 0;
    SuggestionSources sources;
};

TEST_F(SuggestionCacheTest, RanksContactsThenHowTheQueryMatchesThenHowOftenSeen) {
    // No mail mentions this address, so its place in the results comes from the contact flag
    // alone.
    contact("Zed Contact", "zed@corp.example");
    // Written to three times from Sent (3 x 4) against writing three times (3 x 1).
    for (int i = 0; i < 3; ++i)
        mail("Sent", {{"Me", "me@home.example"}}, {{"Carla Written", "carla@mail.example"}});
    for (int i = 0; i < 3; ++i)
        mail("INBOX", {{"Carl Wrote", "carl@mail.example"}}, {{"", "me@home.example"}});
    mail("INBOX", {{"Mary Czarny", "mczarny@mail.example"}});
    // No name, and "car" sits in the middle of the address: this entry can be reached only through
    // the inside-an-address rule.
    mail("INBOX", {{"", "escarlet@mail.example"}});
    mail("INBOX", {{"Cora", "cora@mail.example"}});
    SuggestionCache cache = build();

    // Worked for "car": Carla gets 3000 + 12, Carl 3000 + 3 and escarlet 1000 + 1. For "cor" the
    // contact gets 100000 + 1000 for the match in its domain, well above Cora's 3000 + 1 for a
    // match at the start.
    struct Case {
        std::string query;
        std::vector<std::string> want;
    } cases[] = {
        // Both begin with "car": the Sent weight ranks Carla first.
        {"car", {"carla@mail.example", "carl@mail.example", "escarlet@mail.example"}},
        // A word of the name (2000) above a match inside an address (1000).
        {"czar", {"mczarny@mail.example"}},
        {"  CARL  ", {"carla@mail.example", "carl@mail.example", "escarlet@mail.example"}},
        // Two letters never match inside an address; three do.
        {"ca", {"carla@mail.example", "carl@mail.example"}},
        {"sca", {"escarlet@mail.example"}},
        // A contact ranks above everything else, even matched only inside its address.
        {"corp", {"zed@corp.example"}},
        {"cor", {"zed@corp.example", "cora@mail.example"}},
        {"   ", {}},
        {"", {}},
        {"nobody", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(emails(cache.match(c.query, 6)), c.want) << c.query;
    // Three entries match "car"; the limit cuts the ranked list, and a limit of zero leaves
    // nothing.
    EXPECT_EQ(cache.match("car", 1).size(), 1u);
    EXPECT_TRUE(cache.match("car", 0).empty());
}

TEST_F(SuggestionCacheTest, LeavesOutOwnAddressesFromMailButKeepsThemAsContacts) {
    // The own address stands as sender and as recipient, in two spellings, and neither may create
    // an entry.
    mail("INBOX", {{"Me", "ME@home.example"}}, {{"Other Me", "me@home.example"}});
    mail("INBOX", {{"Ann", "ann@home.example"}});
    EXPECT_EQ(emails(build().match("me@", 6)), std::vector<std::string>{});

    // Saving it as a contact is a deliberate entry, so it is offered under the contact's name and
    // not as "Other Me". A new build is needed to pick it up.
    contact("Myself", "me@home.example");
    auto offered = build().match("me@", 6);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].isContact);
    EXPECT_EQ(offered[0].name, "Myself");
}

TEST_F(SuggestionCacheTest, NoReplyAddressesAreOfferedWithoutWeight) {
    for (int i = 0; i < 5; ++i) mail("INBOX", {{"Shop", "no-reply@shop.example"}});
    // Both spellings, with and without the hyphen, count as no-reply. Being a Sent recipient would
    // otherwise give 5 x 4 = 20.
    for (int i = 0; i < 5; ++i) mail("Sent", {}, {{"", "noreply@shop.example"}});
    mail("INBOX", {{"Shopkeeper", "shopkeeper@shop.example"}});
    SuggestionCache cache = build();
    auto offered = cache.match("shop", 6);
    // The zero-score addresses are still found: one through its name "Shop", the other through its
    // domain. Shopkeeper leads with 3001 against 3000 and 1000.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].email, "shopkeeper@shop.example");
    for (const Suggestion& s : offered)
        EXPECT_EQ(s.score, s.email.starts_with("shopkeeper") ? 1 : 0) << s.email;
}

TEST_F(SuggestionCacheTest, AccentsAndCaseFoldOnBothSides) {
    mail("INBOX", {{"Zoë Ärger", "zoe@mail.example"}});
    mail("INBOX", {{"Renée Ølund", "renee@mail.example"}});
    SuggestionCache cache = build();
    // "arg" meets the second word of the name, Ärger, once its accent and case are folded away.
    // The query goes through the same fold, so "ZOË" and "Renee" work in either direction.
    EXPECT_EQ(emails(cache.match("arg", 6)), std::vector<std::string>{"zoe@mail.example"});
    EXPECT_EQ(emails(cache.match("ZOË", 6)), std::vector<std::string>{"zoe@mail.example"});
    EXPECT_EQ(emails(cache.match("Renee", 6)), std::vector<std::string>{"renee@mail.example"});
    EXPECT_EQ(emails(cache.match("ølu", 6)), std::vector<std::string>{"renee@mail.example"});
}

TEST_F(SuggestionCacheTest, ContactsGiveEveryAddressTheirNameAndSpelling) {
    mail("INBOX", {{"Someone Else", "ANN@work.example"}});
    // The second field is split at semicolons and commas. Text that is no address is dropped, and
    // the repeated work address adds no third entry.
    contact("Ann Example", "Ann@Work.example", "ann@private.example; not-an-address, ANN@WORK.EXAMPLE");
    SuggestionCache cache = build();
    auto offered = cache.match("ann", 6);
    ASSERT_EQ(offered.size(), 2u);
    for (const Suggestion& s : offered) {
        EXPECT_EQ(s.name, "Ann Example");
        EXPECT_TRUE(s.isContact);
    }
    // The one mail from the work address ranks it first.
    EXPECT_EQ(offered[0].email, "Ann@Work.example");
    // Weight from mail is added on top of the contact's own, so contacts are still ordered among
    // themselves by use.
    EXPECT_EQ(offered[0].score, kContactWeight + kFromWeight);
    EXPECT_EQ(offered[1].email, "ann@private.example");
}

TEST_F(SuggestionCacheTest, NamesFromSentMailWinAndAddressesKeepTheirFirstSpelling) {
    mail("INBOX", {{"B", "Bob@Mail.example"}});
    mail("INBOX", {{"Bobby From Himself", "bob@mail.example"}});
    // Surrounding blanks and case do not make a new address. This name wins because it comes from
    // Sent, over a longer one and a later one.
    mail("Sent", {}, {{"Bob Written", " bob@MAIL.example "}});
    mail("INBOX", {{"Robert Longer Than All The Others", "bob@mail.example"}});
    // Neither text is an address, so the entry count below stays at one.
    mail("INBOX", {{"", "no-at-sign"}, {"", "  "}});
    SuggestionCache cache = build();
    ASSERT_EQ(cache.entries().size(), 1u);
    EXPECT_EQ(cache.entries()[0].email, "Bob@Mail.example");
    EXPECT_EQ(cache.entries()[0].name, "Bob Written");
    EXPECT_EQ(cache.entries()[0].score, 1 + 1 + 4 + 1);
}

TEST_F(SuggestionCacheTest, ABuildStopsWhenItsOwnerGoes) {
    mail("INBOX", {{"Ann", "ann@mail.example"}});
    std::atomic<bool> alive{false};
    // With the flag already down the result is empty, not a cache with part of the mail.
    EXPECT_FALSE(buildSuggestionCache(*store, sources, alive).has_value());
}

// The plain reading of the ranking rules, checked entry by entry, against the cache's indexes.
struct PlainRanking {
    // Names get the full search fold, addresses only lower(). Both lists run parallel to the
    // entries, so one index serves all three.
    explicit PlainRanking(const SuggestionCache& cache) : all(cache.entries()) {
        for (const Suggestion& s : all) {
            emails.push_back(lower(s.email));
            names.push_back(searchFold(s.name));
        }
    }
    std::vector<std::string> match(const std::string& query, size_t limit) const;
    // A reference into the cache, which must outlive this object.
    const std::vector<Suggestion>& all;
    std::vector<std::string> emails, names;
};

std::vector<std::string> PlainRanking::match(const std::string& query, size_t limit) const {
    const std::string f = searchFold(trim(query));
    if (f.empty()) return {};
    std::vector<std::pair<int, size_t>> ranked;
    for (size_t i = 0; i < all.size(); ++i) {
        // The best tier wins: 3000 for the start of the address or whole name, 2000 for the start
        // of a later word, 1000 for a match inside the address. The last needs three bytes of
        // folded query.
        const std::string &e = emails[i], &n = names[i];
        int tier = 0;
        if (e.starts_with(f) || n.starts_with(f))
            tier = 3000;
        else {
            for (const std::string& word : splitWords(n))
                if (word.starts_with(f)) tier = 2000;
            if (tier == 0 && f.size() >= 3 && e.find(f) != std::string::npos) tier = 1000;
        }
        if (tier == 0) continue;
        // Negated so that an ascending sort puts the best first; equal ranks then fall back to
        // entry order. The cap of 999 keeps use from lifting an entry over a tier: 1000 + 999 is
        // still below 2000.
        ranked.emplace_back(-(tier + (all[i].isContact ? 100000 : 0) + std::min(all[i].score % 5000, 999)),
                            i);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    for (size_t k = 0; k < ranked.size() && k < limit; ++k) out.push_back(all[ranked[k].second].email);
    return out;
}

TEST(SuggestionCacheRanking, AgreesWithThePlainRulesOnRandomMail) {
    // The fixed seed lets a failing run be repeated.
    std::mt19937 rng(26);
    // Short overlapping pieces with accents, capitals and word separators make prefixes, word
    // starts and inner matches collide often.
    const std::vector<std::string> pieces{"an", "na", "é", "E", "ö",   "ab", "ba",
                                          "x",  " ",  "-", ".", "Ann", "ñ"};
    auto piece = [&] { return pieces[rng() % pieces.size()]; };
    auto text = [&](size_t parts) {
        std::string out;
        for (size_t i = 0; i < parts; ++i) out += piece();
        return out;
    };
    SuggestionSources sources;
    sources.sentFolders[1] = "Sent";
    SuggestionBuilder builder(sources);
    for (int i = 0; i < 40; ++i) {
        Contact c;
        c.name = text(3);
        c.email = text(2) + "@" + text(2);
        builder.addContact(c);
    }
    for (int i = 0; i < 3000; ++i) {
        std::vector<Address> from{{text(1 + rng() % 4), text(1 + rng() % 3) + "@" + text(2)}};
        std::vector<Address> to{{text(2), text(1 + rng() % 3) + "@" + text(1)}};
        // About one header in four goes to Sent of account 1, the folder named in sources, so both
        // weights occur.
        builder.addHeader(1, rng() % 4 ? "INBOX" : "Sent", encodeAddresses(from), encodeAddresses(to));
    }
    SuggestionCache cache = builder.finish();
    // Guards the comparison itself: with few entries, most queries would agree by finding nothing.
    ASSERT_GT(cache.entries().size(), 500u);
    PlainRanking plain(cache);
    for (int i = 0; i < 300; ++i) {
        const std::string query = text(1 + rng() % 3);
        // Taken once at the largest limit. The answer for a smaller limit must be exactly the
        // beginning of this list.
        const std::vector<std::string> want = plain.match(query, 50);
        for (size_t limit : {size_t(1), size_t(6), size_t(50)}) {
            std::vector<std::string> got;
            for (const Suggestion& s : cache.match(query, limit)) got.push_back(s.email);
            ASSERT_EQ(got,
                      std::vector<std::string>(want.begin(), want.begin() + std::min(limit, want.size())))
                << "query \"" << query << "\" limit " << limit;
        }
    }
}

}  // namespace
}  // namespace kivo::test

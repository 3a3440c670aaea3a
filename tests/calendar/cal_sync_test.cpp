// Calendar synchronisation against the Kivo server double: both ways with the cursor, a local edit that
// wins over the server's copy until pushed (also one made while a request is under way), the mail that
// items owe sent in the same pass, at most two exchanges, failures that leave everything to the next pass.

#include "calendar/cal_sync.h"

#include <gtest/gtest.h>

#include <future>

#include "calendar/cal_save.h"
#include "calendar/itip_mail.h"
#include "core/error.h"
#include "core/json_reader.h"
#include "core/text.h"
#include "net/server_link.h"
#include "store/store.h"
#include "tests/calendar/cal_fixture.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/error_text.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoServer;

class CalSyncTest : public test::CalTest {
protected:
    void link() {
        test::TestCa::get().trust();
        saveServerLink(*store, {server.url(), server.issueKey("test PC")});
    }
    // An item as another device or the server's pages left it.
    static Json serverItem(const std::string& sid, const std::string& title, int64_t updated = 50) {
        Json item = Json::object();
        item.set("sid", sid).set("uid", sid + "@elsewhere").set("title", title).set("start", kStart);
        item.set("end", kStart + 3600).set("updated", updated).set("created", updated);
        return item;
    }
    Json serverCopy(const std::string& sid) {
        return server.with([&](test::KivoModel& m) {
            auto found = m.events.find(sid);
            return found == m.events.end() ? Json() : found->second.item;
        });
    }
    std::vector<Json> requests() {
        std::vector<Json> out;
        for (const test::KivoRecord& r : server.log("cal_sync")) out.push_back(r.args);
        return out;
    }

    KivoServer server;
};

TEST_F(CalSyncTest, AnUnlinkedPcOnlySendsItsMail) {
    saveCalEvent(quiet(), meeting(), true);
    MailFailures failures;
    EXPECT_EQ(mailing().syncCalendar(&failures), 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(server.log().empty());
    EXPECT_EQ(store->dirtyEvents().size(), 1u);  // kept for a later link
}

TEST_F(CalSyncTest, ChangesGoBothWaysAndTheCursorFollowsTheReply) {
    link();
    CalEvent mine = saveCalEvent(quiet(), meeting(), false).event;
    mine.mail = "not json";
    store->saveEvent(mine);
    server.with([](test::KivoModel& m) {
        m.putEvent(serverItem("s-1", "From the web"));
        Json task = serverItem("s-2", "A task");
        task.set("kind", "Task");  // not exactly "task": an event
        m.putEvent(task);
        Json gone = serverItem("s-3", "Deleted elsewhere");
        gone.set("deleted", true);
        m.putEvent(gone);
        m.putEvent(serverItem("", "No sid"));
        Json noUid = serverItem("s-4", "No uid");
        noUid.set("uid", "");
        m.putEvent(noUid);
    });
    EXPECT_EQ(quiet().syncCalendar(nullptr), 2);
    ASSERT_EQ(requests().size(), 1u);
    const Json first = requests()[0];
    EXPECT_EQ(first.get("since").asInt(-1), 0);
    EXPECT_NEAR(double(first.get("now").asInt(0)), double(now()), 60);
    ASSERT_EQ(first.get("changes").size(), 1u);
    const Json pushed = first.get("changes").at(0);
    EXPECT_EQ(pushed.get("sid").asString(), mine.sid);
    EXPECT_EQ(pushed.get("mail").kind, Json::Kind::Null);
    EXPECT_EQ(pushed.get("organizer").dump(), R"({"email":"alice@example.test","name":"Alice Example"})");
    EXPECT_FALSE(pushed.has("id"));
    EXPECT_EQ(pushed.get("attendees").size(), 2u);

    EXPECT_EQ(stored("s-1").title, "From the web");
    EXPECT_EQ(stored("s-2").kind, "");
    EXPECT_FALSE(store->event("s-3"));
    EXPECT_FALSE(store->event("s-4"));
    EXPECT_TRUE(store->dirtyEvents().empty());
    const int64_t cursor = server.with([](test::KivoModel& m) { return m.syncClock; });
    EXPECT_EQ(store->getSetting("cal.since", ""),
              std::to_string(cursor));  // the server's, not this PC's time

    // The next pass asks from there: only what changed since comes.
    server.with([](test::KivoModel& m) { m.putEvent(serverItem("s-1", "Renamed on the web", 60)); });
    EXPECT_EQ(quiet().syncCalendar(nullptr), 1);
    EXPECT_EQ(requests()[1].get("since").asInt(-1), cursor);
    EXPECT_EQ(requests()[1].get("changes").size(), 0u);
    EXPECT_EQ(stored("s-1").title, "Renamed on the web");
    EXPECT_EQ(quiet().syncCalendar(nullptr), 0);
}

TEST_F(CalSyncTest, AnEditMadeWhileARequestIsUnderWayStaysAndIsPushedNext) {
    link();
    CalEvent e = saveCalEvent(quiet(), meeting(), false).event;
    server.hold("cal_sync");
    auto pass = std::async(std::launch::async, [&] { return quiet().syncCalendar(nullptr); });
    ASSERT_TRUE(server.waitHeld("cal_sync", 20000));
    e = stored(e.sid);
    e.title = "Edited meanwhile";
    saveCalEvent(quiet(), e, false);
    server.release("cal_sync");
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(pass.get(), 0);
    // The server's echo of the version it got is not applied over the edit.
    EXPECT_EQ(serverCopy(e.sid).get("title").asString(), "Planning");
    EXPECT_EQ(stored(e.sid).title, "Edited meanwhile");
    ASSERT_EQ(store->dirtyEvents().size(), 1u);

    quiet().syncCalendar(nullptr);
    EXPECT_EQ(serverCopy(e.sid).get("title").asString(), "Edited meanwhile");
    EXPECT_TRUE(store->dirtyEvents().empty());
}

TEST_F(CalSyncTest, MailAnotherDeviceLeftForThisPcGoesOutInThePassAndAtMostTwoExchangesAreMade) {
    link();
    auto owing = [&](const std::string& sid, int64_t acct, int64_t pc) {
        Json item = serverItem(sid, "Review " + sid);
        Json organizer = Json::object();
        organizer.set("email", "alice@example.test").set("name", "Alice");
        item.set("acct", acct).set("pc", pc).set("itip", "request").set("organizer", organizer);
        Json bob = Json::object();
        bob.set("email", "bob@example.test");
        Json people = Json::array();
        people.push(bob);
        item.set("attendees", people);
        return item;
    };
    server.with([&](test::KivoModel& m) {
        m.putEvent(owing("mine", alice, kPc));
        m.putEvent(owing("team", 9, 0));                // the server mailbox's: the server sends
        m.putEvent(owing("other-pc", alice, kPc + 1));  // another PC's own mailbox: that PC sends
    });
    MailFailures failures;
    EXPECT_EQ(mailing().syncCalendar(&failures), 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, std::vector<std::string>{"bob@example.test"});
    EXPECT_EQ(sent[0].subject(), "Invitation: Review mine");
    EXPECT_EQ(requests().size(), 2u);  // the second pushed the cleared instruction back
    EXPECT_EQ(serverCopy("mine").get("itip").asString(), "");
    EXPECT_EQ(serverCopy("team").get("itip").asString(), "request");
    EXPECT_EQ(stored("other-pc").itip, "request");
    EXPECT_TRUE(store->dirtyEvents().empty());

    // Every exchange bringing more mail for this PC still makes two at most.
    int next = 0;
    server.setOverride([&](const test::TestRequest& request) -> std::optional<test::TestReply> {
        if (request.query("a") == "cal_sync")
            server.with(
                [&](test::KivoModel& m) { m.putEvent(owing("more-" + std::to_string(++next), alice, kPc)); });
        return std::nullopt;
    });
    mailing().syncCalendar(&failures);
    EXPECT_EQ(requests().size(), 4u);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(store->dirtyEvents().size(), 1u);  // the last one's cleared instruction waits for the next pass
}

TEST_F(CalSyncTest, AFailedExchangeLeavesTheCursorAndTheMarks) {
    link();
    const CalEvent e = saveCalEvent(quiet(), meeting(), true).event;
    store->setSetting("cal.since", "123");
    for (KivoFault fault : {KivoFault::Unavailable, KivoFault::NotJson, KivoFault::Unlinked}) {
        server.fault("cal_sync", fault);
        try {
            mailing().syncCalendar(nullptr);
            ADD_FAILURE() << test::faultName(fault) << ": no error";
        } catch (const LinkError& failure) {
            EXPECT_EQ(failure.unlinked, fault == KivoFault::Unlinked);
        }
        EXPECT_EQ(store->getSetting("cal.since", ""), "123");
        EXPECT_EQ(store->dirtyEvents().size(), 1u);
    }
    EXPECT_EQ(sent.size(), 1u);  // the mail went out before the first try, and stays sent
    EXPECT_EQ(stored(e.sid).itip, "");

    // A reply without "now" starts over from 0; one without "changes" applies nothing.
    server.script("cal_sync", test::TestReply::json(200, R"({"ok":true})"));
    EXPECT_EQ(quiet().syncCalendar(nullptr), 0);
    EXPECT_EQ(store->getSetting("cal.since", ""), "0");
    EXPECT_TRUE(store->dirtyEvents().empty());
}

TEST_F(CalSyncTest, EventsTravelAsJsonWithEveryFieldButTheRowId) {
    CalEvent e = meeting();
    e.id = 99;
    e.sid = "s";
    e.uid = "u";
    e.rid = 5;
    e.seq = 2;
    e.allDay = true;
    e.rrule = "FREQ=DAILY";
    e.exdates = {1, 2};
    e.alarms = {0, 15};
    e.organizer = person("org@example.test", "Org");
    e.myStatus = "accepted";
    e.status = "cancelled";
    e.itip = "request";
    e.color = "#aabbcc";
    e.created = 10;
    e.updated = 11;
    e.deleted = true;
    e.kind = "task";
    e.done = 12;
    e.mail = R"({"uid":7})";
    const Json json = eventToJson(e);
    EXPECT_TRUE(
        json.dump().starts_with(R"({"acct":)" + std::to_string(alice) + R"(,"alarms":[0,15],"allDay":true,)"))
        << json.dump();
    EXPECT_EQ(eventToJson(CalEvent{}).get("organizer").kind, Json::Kind::Null);
    EXPECT_FALSE(json.has("id"));
    CalEvent back = eventFromJson(Json::parse(json.dump()));
    back.id = 99;
    EXPECT_EQ(eventToJson(back).dump(), json.dump());

    // Missing and mistyped members read as the defaults; texts come out valid, numbers in range.
    // (Raw bytes that are no UTF-8 stand in for the two marks.)
    const std::string text = replaceAll(
        replaceAll(R"({"sid":"x","seq":1e12,"alarms":[1e12,"5"],"organizer":"o@x","status":null,"kind":"TASK",
            "mail":"{}","title":"bad FF byte","attendees":[{"email":"B@X","name":"C3"}],"allDay":"true",
            "start":"1700000000","exdates":[30,10,20,10]})",
                   "FF", "\xff"),
        "C3", "\xc3");
    const Json odd = Json::parse(text);
    const CalEvent read = eventFromJson(odd);
    EXPECT_EQ(read.seq, INT32_MAX);
    EXPECT_EQ(read.alarms, (std::vector<int32_t>{INT32_MAX, 5}));
    EXPECT_EQ(read.exdates, (std::vector<int64_t>{10, 20, 30}));  // as every stored list is kept
    EXPECT_EQ(read.organizer.email, "");
    EXPECT_EQ(read.status, "confirmed");
    EXPECT_EQ(read.kind, "");
    EXPECT_EQ(read.mail, "");
    EXPECT_EQ(read.title, "bad \xef\xbf\xbd byte");
    ASSERT_EQ(read.attendees.size(), 1u);
    EXPECT_EQ(read.attendees[0].email, "b@x");
    EXPECT_EQ(read.attendees[0].name, "\xef\xbf\xbd");
    EXPECT_TRUE(read.allDay);
    EXPECT_EQ(read.start, 1700000000);

    // Read straight from an answer, member by member, the same events come out as from the tree, odd
    // lists included.
    for (const std::string& item :
         {text, std::string(R"({"attendees":[{"email":"B@X","rsvp":"0","email":"D@X"},7,{"name":"no address"},
             {"email":"e@x","partstat":null,"role":3,"rsvp":false},[]],"exdates":[1,"2",null],"alarms":{},
             "exdates":[3]})"),
          std::string(R"({"attendees":{"email":"a@b"},"alarms":[40321,-1]})")}) {
        JsonReader reader(item);
        EXPECT_EQ(eventToJson(eventFromJson(reader)).dump(),
                  eventToJson(eventFromJson(Json::parse(item))).dump())
            << item;
        reader.finish();
    }
}

}  // namespace
}  // namespace kivo

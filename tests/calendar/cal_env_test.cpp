// This PC's calendar number, the default reminder, and the mailbox an item's (acct, pc) pair names.

#include "calendar/cal_env.h"

#include <gtest/gtest.h>

#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

TEST(CalEnv, CalendarNumberIsMadeOnce) {
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    for (const char* bad : {"0", "-5", "12a", "", "99999999999999999999999"}) {
        store.setSetting("cal.pc", bad);
        const int64_t id = calendarPcId(store);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 2147483646);
        EXPECT_EQ(store.getSetting("cal.pc", ""), std::to_string(id)) << bad;
        EXPECT_EQ(calendarPcId(store), id);
    }
    store.setSetting("cal.pc", "42");
    EXPECT_EQ(calendarPcId(store), 42);
    EXPECT_EQ(store.getSetting("cal.pc", ""), "42");

    EXPECT_EQ(defaultAlarms(store), std::vector<int32_t>{15});
    for (auto [text, alarms] : std::vector<std::pair<const char*, std::vector<int32_t>>>{
             {"-1", {}}, {"0", {0}}, {"abc", {0}}, {"30", {30}}, {"99999999999999", {INT32_MAX}}}) {
        store.setSetting("cal.defaultAlarm", text);
        EXPECT_EQ(defaultAlarms(store), alarms) << text;
    }
}

TEST(CalEnv, AccountsByTheirPair) {
    CalEnv env;
    env.pcId = 1234;
    Account local, server;
    local.id = 7;
    server.id = 8;
    server.kind = "server";
    server.remoteId = 7;
    env.accounts = {server, local};
    EXPECT_EQ(env.findAccount(0, 1234), nullptr);
    EXPECT_EQ(env.findAccount(7, 1234)->kind, "local");
    EXPECT_EQ(env.findAccount(7, 0)->kind, "server");
    EXPECT_EQ(env.findAccount(7, 99), nullptr);
    CalEvent e;
    env.assignAccount(e, server);
    EXPECT_EQ(e.acct, 7);
    EXPECT_EQ(e.pc, 0);
    EXPECT_FALSE(env.isLocalAccount(e));
    env.assignAccount(e, local);
    EXPECT_EQ(e.pc, 1234);
    EXPECT_TRUE(env.isLocalAccount(e));
    EXPECT_EQ(env.accountOf(e), &env.accounts[1]);
    EXPECT_TRUE(env.noMail);
    const CalEvent fresh;
    EXPECT_EQ(fresh.status, "confirmed");
    EXPECT_EQ(fresh.organizer.partstat, "needs-action");
    EXPECT_EQ(fresh.organizer.role, "req-participant");
    EXPECT_TRUE(fresh.organizer.rsvp);
}

}  // namespace
}  // namespace kivo

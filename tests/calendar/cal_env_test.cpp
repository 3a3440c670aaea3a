// This PC's calendar number, the default reminder, the mailbox an item's (acct, pc) pair names, and the
// mailer of a context with mail.

#include "calendar/cal_env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "calendar/smtp_send_raw.h"
#include "net/mime_writer.h"
#include "store/store.h"
#include "tests/support/error_text.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

// Drives the calendar context from three sides. Settings are written as raw text into a real store
// and read back through calendarPcId and defaultAlarms, which have to cope with text that is no
// usable number. Account lookup runs on a CalEnv filled by hand. The mailer comes from makeCalEnv
// and is pointed at a listening loopback socket, where a connection attempt would show.
TEST(CalEnv, CalendarNumberIsMadeOnce) {
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    // Zero, negative, trailing letters, empty and too large for 64 bits: each is replaced by a new
    // number, which is written back so that the next call returns the same one.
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
    // -1 means no reminder, while unreadable text counts as 0, a reminder at the start. Too large
    // a number is held at INT32_MAX.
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
    // Same number as the local account's id, so only the pair's second half tells them apart: this
    // PC's number selects by id, 0 selects by remoteId, and another PC's number finds nothing.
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

// A Kivo server mailbox's mail is the server's to send: the mailer refuses it before it connects anywhere.
TEST(CalEnv, TheMailerNeverSendsFromAServerMailbox) {
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    const int listener = test::listenLoopback(0, 4);
    // Without this, the accept() at the end would wait forever in the good case, when no
    // connection is queued.
    fcntl(listener, F_SETFL, O_NONBLOCK);
    Account server;
    server.kind = "server";
    server.email = "alice@example.test";
    server.smtpHost = "127.0.0.1";
    server.smtpPort = test::boundPort(listener);
    const CalEnv env = makeCalEnv(store, true);
    ASSERT_TRUE(env.mailer);
    // The refusal must hold on both routes, through the context's mailer and by calling
    // smtpSendRaw directly.
    for (const auto& send : std::vector<std::function<void()>>{
             [&] { env.mailer(server, BuiltMessage{}, {"bob@example.test"}); },
             [&] { smtpSendRaw(store, server, BuiltMessage{}, {"bob@example.test"}); }})
        EXPECT_EQ(test::errorText(send), "a server mailbox sends from the server");
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);  // nobody knocked
    close(listener);
}

}  // namespace
}  // namespace kivo

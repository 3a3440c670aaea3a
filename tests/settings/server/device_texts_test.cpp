// The texts of the Devices rows (browser and platform from a user agent, "last used" against a set clock)
// and the console's list: this PC's rows and the server's merged by time, and copied as text.

#include <gtest/gtest.h>

#include "settings/server/console_rows.h"
#include "settings/server/device_texts.h"
#include "tests/support/scoped_tz.h"

namespace kivo {
namespace {

TEST(DeviceTexts, BrowserAndPlatformComeFromTheUserAgent) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
         "Safari/537.36 Edg/120.0",
         u"Edge on Windows"},
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 OPR/105.0",
         u"Opera on Linux"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Version/17.1 "
         "Mobile/15E148 "
         "Safari/604.1",
         u"Safari on iPhone"},
        {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36",
         u"Chrome on Android"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14.1; rv:120.0) Gecko/20100101 Firefox/120.0",
         u"Firefox on Mac"},
        {"Mozilla/5.0 (iPad; CPU OS 17_1 like Mac OS X) Safari/604.1", u"Safari on iPad"},
        {"curl/8.4.0", u"Browser"},
        {"", u"Browser"},
        {"chrome/1 windows", u"Browser"},  // the tests are case-sensitive
    };
    for (const auto& [ua, label] : cases) EXPECT_EQ(deviceLabel(ua), label) << ua;
}

TEST(DeviceTexts, LastUsedAcrossItsLimits) {
    const int64_t now = 1'760'000'000;
    const std::pair<int64_t, const char16_t*> cases[] = {
        {0, u"never"},
        {-5, u"never"},
        {now + 300, u"just now"},
        {now - 89, u"just now"},
        {now - 90, u"1 min ago"},
        {now - 3599, u"59 min ago"},
        {now - 3600, u"1 h ago"},
        {now - 86399, u"23 h ago"},
        {now - 86400, u"1 day ago"},
        {now - 2 * 86400, u"2 days ago"},
        {now - 400 * 86400, u"400 days ago"},
    };
    for (const auto& [when, text] : cases) EXPECT_EQ(relativeTime(when, now), text) << now - when;
}

LogEvent row(double ts, const std::string& src, const std::string& msg, const std::string& level = "info",
             int ms = -1) {
    return {ts, src, level, msg, ms};
}

TEST(ConsoleRows, TheNewestFiftyOfBothLogsInTimeOrder) {
    std::vector<LogEvent> local, server;
    for (int i = 0; i < 30; ++i) local.push_back(row(1000 + 2 * i, "", "pc " + std::to_string(i)));
    for (int i = 0; i < 40; ++i) server.push_back(row(1001 + 2 * i, "kivod", "server " + std::to_string(i)));
    const std::vector<LogEvent> rows = mergeConsoleRows(local, server);
    ASSERT_EQ(rows.size(), 50u);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].ts, rows[i].ts);
    EXPECT_EQ(rows.back().msg, "server 39");
    // The 20 oldest of the 70 are gone: the newest PC row is kept with its source filled in.
    EXPECT_EQ(rows.front().ts, 1020);
    EXPECT_EQ(rows[rows.size() - 12].src, "this PC");
    EXPECT_EQ(rows.back().src, "server \u00b7 kivod");

    // At equal times this PC's row comes first; an empty server source keeps the bare prefix.
    const std::vector<LogEvent> tie =
        mergeConsoleRows({row(5, "a@b", "pc")}, {row(5, "", "srv"), row(4, "x", "old")});
    ASSERT_EQ(tie.size(), 3u);
    EXPECT_EQ(tie[0].msg, "old");
    EXPECT_EQ(tie[1].msg, "pc");
    EXPECT_EQ(tie[2].src, "server \u00b7 ");
}

TEST(ConsoleRows, CopiedAsOneLineARow) {
    test::ScopedTz utc("UTC");
    EXPECT_EQ(consoleText({}), "");
    EXPECT_EQ(consoleText({row(3661.9, "this PC", "Checked", "ok", 0),
                           row(86399, "server \u00b7 kivod", "Down", "error")}),
              "01:01:01  this PC  ok  Checked  (0 ms)\n23:59:59  server \u00b7 kivod  error  Down\n");
    EXPECT_EQ(consoleClock(1e300), "00:00:00");  // a made-up time reads as the epoch
}

}  // namespace
}  // namespace kivo

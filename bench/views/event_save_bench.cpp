// Saving a new event with 50 people from the event editor of a headless main window (1280 by 800 DIPs),
// answering Yes to the invitation question: from Enter to the frame that shows the sheet closed, and, while
// the calendar synchronisation thread mails the invitation through a loopback SMTP sink, the longest slice
// of the UI loop until the mail has gone. Seven runs; medians and the worst run, wall and CPU time of the
// UI thread. Goal: no turn of the UI loop over 16 ms (the mail goes out on the thread).

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/support/headless_app.h"
#include "bench/support/timing.h"
#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "core/security_mode.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/app/offline_mailbox.h"
#include "tests/servers/scripted_peer.h"
#include "tests/ui/injected_input.h"
#include "ui/wide_text.h"

using namespace kivo;
using namespace kivo::bench;

int main() {
    char path[] = "/tmp/kivo-event-bench-XXXXXX";
    const std::string dir = mkdtemp(path);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("TZ", "Europe/Berlin", 1);
    int status = 0;
    {
        // An SMTP server that takes every mail: the replies to EHLO, MAIL, 50 RCPT and DATA go at once
        // (the client reads each after its command), then the message is read and taken.
        std::string replies = "250 sink\r\n250 ok\r\n";
        for (int i = 0; i < 50; ++i) replies += "250 ok\r\n";
        replies += "354 go on\r\n";
        using namespace test::peer;
        test::ScriptedPeer smtp({send("220 sink ESMTP\r\n"), readUntil("EHLO"), send(replies),
                                 readUntil("\r\n.\r\n"), send("250 queued\r\n"), readUntil("QUIT"),
                                 send("221 bye\r\n"), close()});
        Store store(dir + "/kivo.sqlite");
        Account a = test::offlineMailbox("Work", "me@example.test");
        a.smtpPort = smtp.port();
        a.smtpSecurity = kSecurityNone;
        store.saveAccount(a);
        setCalendarNow(makeLocalTime(2026, 10, 14, 10, 20, 0));
        setMessageBoxHandler([](const MessageBoxRequest&) { return BoxAnswer::yes; });

        auto app = headlessApp(store, 1280, 800, 1);
        app->closeSheet();
        std::u16string people;
        for (int i = 0; i < 50; ++i)
            people += u"Guest " + toWide(std::to_string(i)) + u" <guest" + toWide(std::to_string(i)) +
                      u"@example.org>, ";

        std::vector<double> enterWall, enterCpu, longest, longestCpu, framesCpu, mailed;
        for (int run = 0; run < 7; ++run) {
            const int64_t start = makeLocalTime(2026, 10, 20 + run, 14, 0, 0);
            app->newEvent(start, start + 3600, false);
            app->editor.title.setText(u"Planning " + toWide(std::to_string(run)));
            app->editor.peopleText.setText(people);
            app->paint();

            const Clock::time_point t0 = Clock::now();
            const double c0 = threadCpuMs();
            test::sendKey(app->hwnd, kKeyEnter);
            app->paint();
            enterWall.push_back(msSince(t0));
            enterCpu.push_back(threadCpuMs() - c0);
            if (app->sheet != kSheetNone) {
                fprintf(stderr, "the editor stayed open: %s\n", toUtf8(app->editor.error).c_str());
                status = 1;
                break;
            }

            // The loop, a few milliseconds at a time, until the invitation has gone (at most 20 s).
            double worst = 0, worstCpu = 0, frameCpu = 0;
            const Clock::time_point m0 = Clock::now();
            auto owing = [&] {
                for (const CalEvent& e : store.eventsOwingMail())
                    if (e.start == start) return true;
                return false;
            };
            while (owing() && msSince(m0) < 20000) {
                const Clock::time_point s = Clock::now();
                const double cs = threadCpuMs();
                pumpUi(2);
                const double cf = threadCpuMs();
                app->paint();
                worst = std::max(worst, msSince(s));
                worstCpu = std::max(worstCpu, threadCpuMs() - cs);
                frameCpu = std::max(frameCpu, threadCpuMs() - cf);
            }
            if (owing()) {
                fprintf(stderr, "the invitation was not sent within 20 s\n");
                status = 1;
                break;
            }
            mailed.push_back(msSince(m0));
            longest.push_back(worst);
            longestCpu.push_back(worstCpu);
            framesCpu.push_back(frameCpu);
        }
        printf("Saving an event with 50 people (%zu runs; shared machine, taskset -c 2-7)\n",
               enterWall.size());
        printf("  Enter to the closed sheet's frame: median %.2f ms wall, %.2f ms CPU; worst %.2f ms wall\n",
               median(enterWall), median(enterCpu), *std::max_element(enterWall.begin(), enterWall.end()));
        printf(
            "  longest loop slice (pump 2 ms + frame) while the mail went: median %.2f ms, worst %.2f ms\n",
            median(longest), *std::max_element(longest.begin(), longest.end()));
        printf(
            "  the same slices in the UI thread's CPU time: median %.2f ms, worst %.2f ms (frame alone: "
            "median %.2f ms)\n",
            median(longestCpu), *std::max_element(longestCpu.begin(), longestCpu.end()), median(framesCpu));
        printf(
            "  invitation at the SMTP server after: median %.0f ms (the thread pauses 2 s after each run)\n",
            median(mailed));
        app->stopCalSync();
        app.reset();
        setMessageBoxHandler({});
    }
    std::filesystem::remove_all(dir);
    return status;
}

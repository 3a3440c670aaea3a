// Microsoft sign-in in the mailbox form: the device-code sign-in on a worker thread whose results reach
// the form only while the form generation it started with is still current, and the code box's buttons.

#include <chrono>
#include <exception>
#include <thread>

#include "app/app.h"
#include "net/ms_signin.h"
#include "platform/url_launcher.h"
#include "ui/clipboard_text.h"
#include "ui/wide_text.h"

namespace kivo {

void App::formMsStart() {
    const int g = ++sheetGen;  // any earlier sign-in of this form is abandoned
    formMsCode.clear();
    formMsStatus = u"Asking Microsoft for a code\u2026";
    invalidate();
    Store& store = db;
    std::atomic<int>* generation = &sheetGen;
    workers.start([this, &store, generation, g](const std::atomic<bool>& alive) {
        auto current = [&] { return generation->load() == g && alive.load(); };
        MsSignInStart start;
        try {
            start = startMicrosoftSignIn(store);
        } catch (const std::exception& e) {
            postForForm(g, [this, message = toWide(e.what())] {
                formMsStatus = message;
                invalidate();
            });
            return;
        }
        postForForm(g, [this, code = toWide(start.userCode), url = toWide(start.verificationUri)] {
            formMsCode = code;
            formMsUrl = url;
            formMsStatus = u"Waiting for you to sign in\u2026";
            invalidate();
        });
        // Each wait runs in steps of a tenth of a second and ends as soon as the form moves on.
        MsSignInPoll poll = awaitMicrosoftSignIn(store, start, [&](int seconds) {
            for (int step = 0; step < seconds * 10 && current(); ++step)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return current();
        });
        if (poll.status == "cancelled") return;
        postForForm(g, [this, poll = std::move(poll)] {
            formMsCode.clear();
            if (poll.status != "ok") {
                formMsStatus = toWide(poll.error);
                invalidate();
                return;
            }
            formMsBlob = poll.blob;
            formMsStatus = u"Signed in" + (poll.email.empty() ? u"" : u" as " + toWide(poll.email)) +
                           u". Test & save to finish.";
            // Set directly: the autofill does not run for these.
            if (formFieldText("email").empty() && !poll.email.empty()) setFormField("email", poll.email);
            if (formFieldText("name").empty() && !poll.name.empty()) setFormField("name", poll.name);
            if (formFieldText("label").empty()) setFormField("label", "Outlook");
            invalidate();
        });
    });
}

void App::openMsSignInPage() {
    const std::string url = toUtf8(formMsUrl);
    // Only Microsoft's own sign-in page is handed to the browser.
    if (!isMicrosoftSignInPage(url)) return;
    if (!openUrl(url)) toast(u"Couldn't open a browser: go to " + formMsUrl + u" yourself.", true);
}

void App::copyMsCode() {
    copyText(hwnd, formMsCode);
    toast(u"Code copied", false);
}

}  // namespace kivo

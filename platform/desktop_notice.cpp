#include "platform/desktop_notice.h"

#include <libnotify/notify.h>

#include "platform/resource_dir.h"
#include "platform/session_bus.h"

namespace kivo {

namespace {

void actionInvoked(NotifyNotification*, char*, gpointer data) {
    auto* clicked = static_cast<std::function<void()>*>(data);
    if (*clicked) (*clicked)();
}

void freeAction(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

// A notification is kept until the service says it closed, so that its click still reaches us.
void noticeClosed(NotifyNotification* notice, gpointer) {
    g_object_unref(notice);
}

// At most `most` characters of `text`, cut between characters.
std::string cutChars(const std::string& text, long most) {
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return {};
    if (g_utf8_strlen(text.data(), gssize(text.size())) <= most) return text;
    return std::string(text.data(), size_t(g_utf8_offset_to_pointer(text.data(), most) - text.data()));
}

// Whether the notification service reads markup in bodies; one that does not shows the body as it is.
bool serviceReadsMarkup() {
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* cap = caps; cap; cap = cap->next)
        markup = markup || g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0;
    g_list_free_full(caps, g_free);
    return markup;
}

}  // namespace

std::string noticeBody(const std::string& text, bool markup) {
    const std::string cut = cutChars(text, kNoticeTextChars);
    if (!markup) return cut;
    // Cut before escaping, so that no entity is cut in half.
    std::string body;
    body.reserve(cut.size() + 16);
    for (char c : cut) {
        if (c == '&')
            body += "&amp;";
        else if (c == '<')
            body += "&lt;";
        else if (c == '>')
            body += "&gt;";
        else
            body += c;
    }
    return body;
}

bool showDesktopNotice(const std::string& title, const std::string& text, std::function<void()> clicked) {
    if (!sessionBusKnown() || (!notify_is_initted() && !notify_init("Kivo"))) return false;
    // The title and text are kept as short as the notices of other desktops allow.
    NotifyNotification* notice = notify_notification_new(cutChars(title, kNoticeTitleChars).c_str(),
                                                         noticeBody(text, serviceReadsMarkup()).c_str(),
                                                         resourcePath("logo.png").c_str());
    notify_notification_set_app_name(notice, "Kivo");
    notify_notification_set_hint(notice, "desktop-entry", g_variant_new_string("kivo"));
    // "default" is the action of a click on the notification itself.
    if (clicked)
        notify_notification_add_action(notice, "default", "Open Kivo", actionInvoked,
                                       new std::function<void()>(std::move(clicked)), freeAction);
    g_signal_connect(notice, "closed", G_CALLBACK(noticeClosed), nullptr);
    if (!notify_notification_show(notice, nullptr)) {
        g_object_unref(notice);
        return false;
    }
    return true;
}

}  // namespace kivo

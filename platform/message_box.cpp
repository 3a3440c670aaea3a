#include "platform/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace kivo {

namespace {

std::function<BoxAnswer(const MessageBoxRequest&)>& handler() {
    static auto* h = new std::function<BoxAnswer(const MessageBoxRequest&)>;
    return *h;
}

GtkMessageType messageType(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::error:
            return GTK_MESSAGE_ERROR;
        case BoxIcon::warning:
            return GTK_MESSAGE_WARNING;
        case BoxIcon::question:
            return GTK_MESSAGE_QUESTION;
        case BoxIcon::information:
            break;
    }
    return GTK_MESSAGE_INFO;
}

int responseOf(BoxAnswer a) {
    switch (a) {
        case BoxAnswer::ok:
            return GTK_RESPONSE_OK;
        case BoxAnswer::cancel:
            return GTK_RESPONSE_CANCEL;
        case BoxAnswer::yes:
            return GTK_RESPONSE_YES;
        case BoxAnswer::no:
            break;
    }
    return GTK_RESPONSE_NO;
}

// What Escape and the window's close button answer.
BoxAnswer dismissal(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::ok:
            return BoxAnswer::ok;
        case BoxButtons::yesNo:
            return BoxAnswer::no;
        case BoxButtons::okCancel:
        case BoxButtons::yesNoCancel:
            break;
    }
    return BoxAnswer::cancel;
}

}  // namespace

BoxAnswer messageBox(const MessageBoxRequest& request) {
    if (handler()) return handler()(request);
    if (!gdk_display_get_default()) {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
    size_t gap = request.text.find("\n\n");
    std::string heading = request.text.substr(0, gap);
    std::string body = gap == std::string::npos ? std::string() : request.text.substr(gap + 2);

    auto* parent = static_cast<GtkWidget*>(nativeToplevel(request.owner));
    GtkWidget* dialog =
        gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL,
                               messageType(request.icon), GTK_BUTTONS_NONE, "%s", heading.c_str());
    if (!body.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    GtkDialog* d = GTK_DIALOG(dialog);
    switch (request.buttons) {
        case BoxButtons::ok:
            gtk_dialog_add_button(d, "_OK", GTK_RESPONSE_OK);
            break;
        case BoxButtons::okCancel:
            gtk_dialog_add_button(d, "_Cancel", GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(d, "_OK", GTK_RESPONSE_OK);
            break;
        case BoxButtons::yesNo:
            gtk_dialog_add_button(d, "_No", GTK_RESPONSE_NO);
            gtk_dialog_add_button(d, "_Yes", GTK_RESPONSE_YES);
            break;
        case BoxButtons::yesNoCancel:
            gtk_dialog_add_button(d, "_Cancel", GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(d, "_No", GTK_RESPONSE_NO);
            gtk_dialog_add_button(d, "_Yes", GTK_RESPONSE_YES);
            break;
    }
    gtk_dialog_set_default_response(d, responseOf(request.defaultAnswer));
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(d, responseOf(request.defaultAnswer)))
        gtk_widget_grab_focus(button);
    gint response = gtk_dialog_run(d);
    gtk_widget_destroy(dialog);
    switch (response) {
        case GTK_RESPONSE_OK:
            return BoxAnswer::ok;
        case GTK_RESPONSE_CANCEL:
            return BoxAnswer::cancel;
        case GTK_RESPONSE_YES:
            return BoxAnswer::yes;
        case GTK_RESPONSE_NO:
            return BoxAnswer::no;
        default:
            return dismissal(request.buttons);
    }
}

void setMessageBoxHandler(std::function<BoxAnswer(const MessageBoxRequest&)> handler_) {
    handler() = std::move(handler_);
}

BoxAnswer askKivo(WindowHandle owner, const std::string& text, BoxIcon icon, BoxButtons buttons,
                  BoxAnswer defaultAnswer) {
    MessageBoxRequest ask;
    ask.owner = owner;
    ask.caption = "Kivo";
    ask.text = text;
    ask.icon = icon;
    ask.buttons = buttons;
    ask.defaultAnswer = defaultAnswer;
    return messageBox(ask);
}

bool askOkCancel(WindowHandle owner, const std::string& text, BoxIcon icon, BoxAnswer defaultAnswer) {
    return askKivo(owner, text, icon, BoxButtons::okCancel, defaultAnswer) == BoxAnswer::ok;
}

}  // namespace kivo

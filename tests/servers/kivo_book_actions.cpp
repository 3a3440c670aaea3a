// The address book and the notes kept on the server (so far only in outline: nothing stored), and
// finding the mail a note was made from.

#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

Json bookSync(KivoCall&) {
    Json body = Json::object();
    body.set("changes", Json::array());
    body.set("map", Json::object());
    return body;
}

Json notesSync(KivoCall&) {
    Json body = Json::object();
    body.set("changes", Json::array());
    body.set("now", static_cast<double>(unixNow()));
    return body;
}

Json noteFindMail(KivoCall& call) {
    Json body = Json::object();
    body.set("folder", call.args.get("folder"));
    body.set("uid", call.args.get("uid"));
    return body;
}

}  // namespace

void addBookActions(KivoActions& actions) {
    actions.add("book_sync", bookSync);
    actions.add("notes_sync", notesSync);
    actions.add("note_find_mail", noteFindMail);
}

}  // namespace kivo::test

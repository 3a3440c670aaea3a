// Calendar events kept on the server (so far only in outline: nothing stored).

#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

Json calSync(KivoCall&) {
    Json body = Json::object();
    body.set("changes", Json::array());
    body.set("now", static_cast<double>(unixNow()));
    return body;
}

}  // namespace

void addCalendarActions(KivoActions& actions) {
    actions.add("cal_sync", calSync);
}

}  // namespace kivo::test

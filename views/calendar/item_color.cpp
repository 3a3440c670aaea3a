// The colour a calendar item is drawn in: its own, else its mailbox's, else the theme's accent.

#include "app/app.h"
#include "ui/parse_color.h"

namespace kivo {

namespace {

bool isHexColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

Color App::itemColor(const Occurrence& item) const {
    if (isHexColour(item.color)) return parseColor(item.color);
    for (const AccountEntry& e : accounts) {
        const Account& a = e.account;
        const bool server = a.kind == "server";
        const bool owns = item.pc == 0 ? server && a.remoteId == item.acct
                                       : !server && item.pc == calPcId && a.id == item.acct;
        if (owns && isHexColour(a.color)) return parseColor(a.color);
    }
    return theme()[Role::accent];
}

}  // namespace kivo

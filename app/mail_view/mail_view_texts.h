#pragma once
// Texts of the mail view built from numbers and rows: counts, unread pills, mailbox status tooltips and
// the names shown in a message row.

#include <cstdint>
#include <string>

#include "app/account_entry.h"
#include "core/msg_head.h"

namespace kivo {

// "1,234,567"; empty for 0.
std::u16string groupedCount(int64_t n);
// The unread pill's text: the count, or "9999+" above 9999.
std::u16string unreadText(int64_t n);
// What a mailbox header's tooltip says about its connection.
std::u16string statusTooltip(const AccountEntry& entry);
// The most of a text that one line of the list or the sidebar can show: what lies beyond is cut off with
// an ellipsis anyway, and laying out a hostile megabyte-long subject on every frame would stall the window.
inline constexpr size_t kShownTextLimit = 1024;
std::u16string shownPart(std::u16string text);
// A row's senders (its recipients with `showTo`), each by name or else by address, joined with ", ";
// "[Draft] " in front of a draft's senders.
std::u16string rowNames(const MsgHead& row, bool showTo);

}  // namespace kivo

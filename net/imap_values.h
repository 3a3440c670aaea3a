#pragma once
// IMAP response values: every structured answer (LIST, FETCH, STATUS lines) is read into a tree of these
// by one lenient parser that never fails, and read from there.

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct ImapValue {
    enum Kind { Nil = 0, Text = 1, List = 2 };

    int kind = Nil;
    // An atom as received (case kept), a quoted string without quotes and escapes, or a literal's bytes.
    std::string text;
    std::vector<ImapValue> items;

    // The empty NIL that every lookup of a missing member returns, so readers never meet a null.
    static const ImapValue none;

    // The member at `index`, or `none` (also for values that are not lists).
    const ImapValue& at(size_t index) const { return index < items.size() ? items[index] : none; }

    bool isNil() const { return kind == Nil; }
    bool isText() const { return kind == Text; }
    bool isList() const { return kind == List; }

    // BODYSTRUCTURE: the value, or any value inside it, is the word "attachment" (any case).
    bool mentionsAttachment() const;
    // BODYSTRUCTURE: the attachment mark of a message list row.
    bool hasAttachment() const;
};

// A list whose members are the top-level values of `text` (usually one whole response with its literals
// inline, so a FETCH line gives "*", the number, FETCH and the item list). Nesting deeper than the
// bound below lands in the deepest list; unbalanced parentheses are closed or ignored. Otherwise
// lenient, it fails only past the budget of values below: ImapError "Server sent an oversized response".
ImapValue parseImapValue(std::string_view text);

// Open lists the parser keeps at most, the root included: a hostile answer cannot make it, or the
// recursive readers of its result, go deeper.
inline constexpr size_t kImapMaxDepth = 100;

// Values (atoms, strings, literals and lists) one response may hold. A message of tens of thousands of
// parts stays well inside; the bound keeps the parsed tree under about 200 MiB at its peak.
inline constexpr size_t kImapMaxValues = 1000000;

}  // namespace kivo

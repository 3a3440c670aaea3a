#pragma once
// Header text of outgoing mail: RFC 2047 encoded words, one mailbox as header text, whole address-list
// lines with their folding, and the Message-IDs that In-Reply-To and References may carry. Input is
// UTF-8 bytes; every result is new text ready to stand in a header.

#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"

namespace kivo {

// The text itself when it is all printable ASCII, otherwise the whole text as B-encoded words of at most
// 45 input bytes each, never splitting a UTF-8 sequence, joined by folding ("\r\n ").
std::string encodeWord(std::string_view text);

// The whole text as B-encoded words, printable or not (encodeWord's second form).
std::string toEncodedWords(std::string_view text);

// encodeWord for a value that must fit one header line: printable ASCII longer than a line can hold is
// encoded as well, so that it folds (RFC 5322 allows no line over 998 bytes).
std::string encodeHeaderText(std::string_view text);

// The text without CR and LF bytes: what a caller's header value must be before it is written, so that no
// typed or received text can end a header line early.
std::string headerValue(std::string_view text);

// One mailbox: the address alone, or the display name (plain, quoted or encoded) and the address in angle
// brackets. Raises Error "Invalid address: ..." for an address that could break the header.
std::string formatAddress(const Address& address);

// "Name: first,\r\n second\r\n", one mailbox per line; the empty text for an empty list.
std::string addressHeader(const char* name, const std::vector<Address>& list);

// The well-formed "<...>" items of the text, separated by single spaces; stops once past 8000 bytes.
std::string collectMessageIds(std::string_view text);

}  // namespace kivo

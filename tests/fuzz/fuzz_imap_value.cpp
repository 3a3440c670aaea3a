// IMAP responses from hostile bytes: the parser and the readers of its tree never fail, never nest deeper
// than their bound, and keep every literal within the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/imap_envelope.h"
#include "net/imap_values.h"

namespace {

size_t depthOf(const kivo::ImapValue& value) {
    size_t deepest = 0;
    for (const kivo::ImapValue& item : value.items) deepest = std::max(deepest, depthOf(item));
    return value.isList() ? deepest + 1 : 0;
}

size_t textBytes(const kivo::ImapValue& value) {
    size_t bytes = value.text.size();
    for (const kivo::ImapValue& item : value.items) bytes += textBytes(item);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const kivo::ImapValue root = kivo::parseImapValue(input);
    if (!root.isList() || depthOf(root) > kivo::kImapMaxDepth) std::abort();
    if (textBytes(root) > input.size()) std::abort();
    for (const kivo::ImapValue& item : root.items) {
        item.hasAttachment();
        for (size_t field = 2; field < 8; ++field) kivo::envelopeAddresses(item.at(field));
    }
    return 0;
}

// Replies and forwards of hostile messages: never fail; every line of a quote starts with '>', no CR is
// left, and the recipients of a reply-all come from the message and never repeat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/text.h"
#include "format/address_list.h"
#include "sync/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line gives the addresses, the rest the body: plain text, or HTML when it begins with '<'.
    const size_t end = input.find('\n');
    const std::string_view heads = input.substr(0, end);
    const std::string_view body = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    kivo::Message m;
    m.from = kivo::parseAddressList(heads);
    m.to = m.from;
    m.cc = kivo::parseAddressList(heads.substr(heads.size() / 2));
    (body.starts_with("<") ? m.html : m.text) = std::string(body);

    const std::string quote = kivo::replyQuote(m, "date");
    if (quote.find('\r') != std::string::npos) std::abort();
    const std::string quoted = quote.substr(quote.find(" wrote:\n") + 8);
    for (const std::string& line : kivo::split(quoted, '\n'))
        if (!line.empty() && line[0] != '>') std::abort();
    (void)kivo::forwardBlock(m, "");
    (void)kivo::signatureBlock(body);

    auto [to, cc] = kivo::replyRecipients(m, heads.substr(0, 8), true, false);
    std::set<std::string> keys;
    for (const auto* list : {&to, &cc})
        for (const kivo::Address& a : *list) {
            const std::string key = kivo::lower(kivo::trim(a.email));
            if (!keys.insert(key).second) std::abort();
        }
    return 0;
}

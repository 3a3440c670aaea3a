#pragma once
// Header blocks of messages and body parts: unfolded, split into lines and gathered by name.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// Header name (trimmed, lower-case) to the value of each occurrence, unfolded and trimmed, in order.
using MimeHeaders = std::map<std::string, std::vector<std::string>, std::less<>>;

// A header block without the blank line that ends it. Lines without a name before their ':' are skipped.
MimeHeaders parseHeaders(std::string_view block);

}  // namespace kivo

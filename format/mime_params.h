#pragma once
// Structured header values: Content-Type and Content-Disposition with their parameters, quoted strings
// and RFC 2231 sections (continuations, charsets, percent-encoding).

#include <map>
#include <string>
#include <string_view>

namespace kivo {

// Parameter name (lower-case) to value (unquoted, RFC 2231 sections joined and decoded).
using MimeParams = std::map<std::string, std::string, std::less<>>;

// A structured value ("type/sub; name=value; ...") to its lower-case main value and its parameters;
// parameters already in `params` are replaced by those of the same name.
void parseParams(std::string_view value, std::string& mainValue, MimeParams& params);

}  // namespace kivo

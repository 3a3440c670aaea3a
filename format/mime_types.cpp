/*
 * Looks up the lower-cased extension by a linear walk of kMimeTypes, so for "a.b/c" it searches
 * for "b/c" and returns kOctetStream.
 */
#include "format/mime_types.h"

#include "core/text.h"

namespace kivo {

std::string mimeTypeFor(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::string(kOctetStream);
    const std::string extension = lower(fileName.substr(dot + 1));
    for (const auto& [known, type] : kMimeTypes)
        if (known == extension) return std::string(type);
    return std::string(kOctetStream);
}

}  // namespace kivo

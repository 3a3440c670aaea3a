/*
 * Compares the encoding name exactly, so "BASE64" or a name with spaces around it yields an
 * unchanged copy.
 */
#include "format/transfer_encoding.h"

#include "core/base64.h"
#include "core/quoted_printable.h"

namespace kivo {

std::string transferDecode(std::string_view body, std::string_view encoding) {
    if (encoding == "base64") return base64Decode(body);
    if (encoding == "quoted-printable") return qpDecode(body);
    return std::string(body);
}

}  // namespace kivo

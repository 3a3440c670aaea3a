// Charset decoding of hostile bytes, under every label Kivo knows and under labels taken from the input.
// The result must always be strictly valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/charset.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view bytes = input.substr(1);
    std::string_view label;
    size_t pick = uint8_t(input[0]);
    if (pick < kivo::kCodePages.size()) {
        label = kivo::kCodePages[pick].first;
    } else if (pick - kivo::kCodePages.size() < kivo::kCharsetAliases.size()) {
        label = kivo::kCharsetAliases[pick - kivo::kCodePages.size()].first;
    } else {
        // The label is the input up to the first NUL.
        size_t nul = bytes.find('\0');
        if (nul != std::string_view::npos) {
            label = bytes.substr(0, nul);
            bytes = bytes.substr(nul + 1);
        }
    }
    std::string text = kivo::decodeCharset(bytes, label);
    if (kivo::validUtf8(text) != text) std::abort();
    if (bytes.empty() && !text.empty()) std::abort();
    return 0;
}

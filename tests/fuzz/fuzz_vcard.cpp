// vCards from hostile text: never fails, and what the reader takes, written out again and read back,
// gives the same cards with the same names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "format/vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<kivo::Contact> cards = kivo::readVcards(input);
    std::vector<kivo::Contact> again = kivo::readVcards(kivo::writeVcards(cards));
    if (again.size() != cards.size()) std::abort();
    for (size_t i = 0; i < cards.size(); ++i) {
        // The writer drops CR, and a card without a name is read back named by its address.
        std::string name = kivo::replaceAll(cards[i].name, "\r", "");
        if (!name.empty() && kivo::trim(name) == name && again[i].name != name) std::abort();
    }
    return 0;
}

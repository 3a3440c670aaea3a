#include "sync/untagged_lines.h"

#include "core/ascii.h"
#include "core/text.h"

namespace kivo {

namespace {

// The line's first word is "*" and its third equals one of the two words, ASCII case ignored. Only the
// first three words are looked at.
bool untaggedWith(std::string_view line, std::string_view one, std::string_view two) {
    std::string_view words[3];
    size_t at = 0;
    for (std::string_view& word : words) {
        while (at < line.size() && isAsciiSpace(line[at])) ++at;
        const size_t start = at;
        while (at < line.size() && !isAsciiSpace(line[at])) ++at;
        if (start == at) return false;
        word = line.substr(start, at - start);
    }
    return words[0] == "*" && (iequals(words[2], one) || iequals(words[2], two));
}

}  // namespace

bool isNewMailLine(std::string_view line) {
    return untaggedWith(line, "EXISTS", "RECENT");
}

bool isChangeLine(std::string_view line) {
    return untaggedWith(line, "FETCH", "EXPUNGE");
}

}  // namespace kivo

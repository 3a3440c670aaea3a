#include "net/imap_values.h"

#include <algorithm>
#include <iterator>

#include "core/ascii.h"
#include "core/error.h"
#include "core/text.h"

namespace kivo {

const ImapValue ImapValue::none;

namespace {

bool endsAtom(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '(' || c == ')';
}

// The length of a literal announced at text[open] ("{N}" or "{N+}"), and the offset of its closing
// brace; false when the braces do not hold a number, in which case the "{" starts an atom. Only the
// digits right after the "{" are looked at, so no brace costs more than its own number.
bool literalLength(std::string_view text, size_t open, uint64_t& length, size_t& close) {
    size_t end = open + 1;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    const std::string_view digits = text.substr(open + 1, end - open - 1);
    if (end < text.size() && text[end] == '+') ++end;
    if (end >= text.size() || text[end] != '}') return false;
    close = end;
    return parseUint(digits, length);
}

// Finished values wait on one flat stack until their list closes; the list then takes them in a vector
// of exactly their number, so no list grows by steps. The thread keeps the stack's storage for its next
// answer (unless it grew large).
class ValueStack {
public:
    // Left over from an answer whose parse an exception cut short.
    void clear() {
        values_.clear();
        opens_.clear();
        made_ = 0;
    }

    ImapValue& add() {
        spend();
        return values_.emplace_back();
    }
    // Open lists below the root.
    size_t depth() const { return opens_.size(); }
    void open() {
        spend();
        opens_.push_back(values_.size());
    }
    void close() {
        const size_t first = opens_.back();
        opens_.pop_back();
        ImapValue list = take(first);
        values_.push_back(std::move(list));
    }
    ImapValue root() {
        while (!opens_.empty()) close();
        ImapValue list = take(0);
        if (values_.capacity() > kKeep) std::vector<ImapValue>().swap(values_);
        return list;
    }

private:
    // Each value costs far more than the bytes that announce it ("a " makes a whole record): the budget
    // keeps a hostile answer from turning into gigabytes.
    void spend() {
        if (++made_ <= kImapMaxValues) return;
        std::vector<ImapValue>().swap(values_);  // not kept for the thread's next answer
        opens_.clear();
        throw ImapError("Server sent an oversized response");
    }

    ImapValue take(size_t first) {
        ImapValue list;
        list.kind = ImapValue::List;
        list.items.reserve(values_.size() - first);
        std::move(values_.begin() + static_cast<std::ptrdiff_t>(first), values_.end(),
                  std::back_inserter(list.items));
        values_.resize(first);
        return list;
    }

    static constexpr size_t kKeep = 4096;
    std::vector<ImapValue> values_;
    std::vector<size_t> opens_;
    size_t made_ = 0;
};

}  // namespace

ImapValue parseImapValue(std::string_view text) {
    thread_local ValueStack stack;
    stack.clear();
    size_t skipped = 0;  // "(" not opened because the stack was full; their ")" only count down
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '(') {
            if (stack.depth() + 1 < kImapMaxDepth) {
                stack.open();
            } else {
                ++skipped;
            }
            ++i;
        } else if (c == ')') {
            if (skipped > 0) {
                --skipped;
            } else if (stack.depth() > 0) {
                stack.close();
            }
            ++i;
        } else if (c == '"') {
            ImapValue& value = stack.add();
            value.kind = ImapValue::Text;
            ++i;
            while (i < n && text[i] != '"') {
                // A backslash takes the next byte as it is; one as the very last byte stays.
                if (text[i] == '\\' && i + 1 < n) ++i;
                size_t run = i + 1;
                while (run < n && text[run] != '"' && text[run] != '\\') ++run;
                value.text.append(text.data() + i, run - i);
                i = run;
            }
            ++i;  // the closing quote, or past the end
        } else {
            uint64_t length = 0;
            size_t close = 0;
            if (c == '{' && literalLength(text, i, length, close)) {
                size_t start = close + 1;
                // One line end (CRLF, a lone CR or a lone LF) separates the braces from the data.
                if (start < n && text[start] == '\r') ++start;
                if (start < n && text[start] == '\n') ++start;
                const size_t take = std::min<uint64_t>(length, n - start);
                ImapValue& value = stack.add();
                value.kind = ImapValue::Text;
                value.text.assign(text.data() + start, take);
                i = start + take;
                continue;
            }
            // An atom: square brackets keep spaces and parentheses inside it, so a BODY section with a
            // header field list stays one name.
            size_t start = i;
            int brackets = 0;
            while (i < n) {
                const char a = text[i];
                if (a == '[') {
                    ++brackets;
                } else if (a == ']') {
                    if (brackets > 0) --brackets;
                } else if (brackets == 0 && endsAtom(a)) {
                    break;
                }
                ++i;
            }
            std::string_view atom = text.substr(start, i - start);
            ImapValue& value = stack.add();
            if (!iequals(atom, "NIL")) {
                value.kind = ImapValue::Text;
                value.text.assign(atom);
            }
        }
    }
    return stack.root();
}

}  // namespace kivo

// The texts the notes view derives from a note.

#include "views/notes/note_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.h"
#include "core/text.h"
#include "core/utf8.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr size_t kDisplayTitleUnits = 60;
constexpr int kDisplayTitleWords = 7;
constexpr size_t kPreviewBytes = 160;

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the cut of at most `units` UTF-16 units falls, never between the two halves of a pair.
size_t unitCut(std::u16string_view text, size_t units) {
    if (text.size() <= units) return text.size();
    size_t cut = units;
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    return cut;
}

}  // namespace

std::u16string noteDisplayTitle(const Note& note) {
    std::string_view title = trimView(note.title);
    if (!title.empty()) return toWide(title);
    // The body's first seven words, each run of white space as one space. Words past what the cut keeps
    // are not collected: a body of a few megabytes without a space would otherwise be copied and
    // converted whole at every paint of its row. Each unit takes at most three bytes, so more than three
    // times the units kept already make a title that is cut.
    std::string words;
    int ended = 0;
    bool inRun = false;
    for (char c : note.body) {
        if (words.size() > 3 * (kDisplayTitleUnits + 1) && (static_cast<unsigned char>(c) & 0xC0) != 0x80)
            break;
        if (isBlankByte(c)) {
            if (!inRun && !words.empty() && ++ended == kDisplayTitleWords) break;
            inRun = true;
            continue;
        }
        if (inRun && !words.empty()) words += ' ';
        inRun = false;
        words += c;
    }
    std::u16string shown = toWide(trimView(words));
    if (shown.size() > kDisplayTitleUnits) {
        shown.resize(unitCut(shown, kDisplayTitleUnits));
        shown += u'\u2026';
    }
    return shown.empty() ? u"New note" : shown;
}

std::string notePreview(const Note& note) {
    std::string_view from = note.body;
    if (trimView(note.title).empty()) {
        const size_t lf = from.find('\n');
        from = lf == std::string_view::npos ? std::string_view() : from.substr(lf + 1);
    }
    std::string out;
    bool inRun = false;
    for (char c : from) {
        // Past the limit only at a character's first byte, so the last character stays whole.
        if (out.size() > kPreviewBytes && (static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
        if (isBlankByte(c)) {
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            inRun = false;
            out += c;
        }
    }
    return trim(out);
}

bool isEmptyDraft(const Note& note) {
    return note.id == 0 && trimView(note.title).empty() && trimView(note.body).empty() && note.mail.empty();
}

NoteSearch::NoteSearch(std::u16string_view text) : key_(lower(trimView(toUtf8(text)))) {
    const size_t m = key_.size();
    skip_.fill(m);
    for (size_t i = 0; i + 1 < m; ++i) skip_[static_cast<unsigned char>(key_[i])] = m - 1 - i;
}

bool NoteSearch::in(std::string_view text) const {
    const size_t m = key_.size(), n = text.size();
    if (m == 0) return true;
    if (m > n) return false;
    const char* p = text.data();
    // The places whose first and last bytes match the key's (in either ASCII case) are checked whole.
    auto whole = [&](size_t pos) {
        for (size_t i = 0; i < m; ++i)
            if (asciiLower(p[pos + i]) != key_[i]) return false;
        return true;
    };
    size_t pos = 0;
#if defined(__SSE2__)
    // Sixteen places at a time.
    const __m128i first = _mm_set1_epi8(key_.front()), firstUpper = _mm_set1_epi8(asciiUpper(key_.front()));
    const __m128i last = _mm_set1_epi8(key_.back()), lastUpper = _mm_set1_epi8(asciiUpper(key_.back()));
    for (; pos + m - 1 + 16 <= n; pos += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos + m - 1));
        const __m128i both =
            _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(a, firstUpper)),
                          _mm_or_si128(_mm_cmpeq_epi8(b, last), _mm_cmpeq_epi8(b, lastUpper)));
        for (unsigned mask = unsigned(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1)
            if (whole(pos + size_t(__builtin_ctz(mask)))) return true;
    }
#endif
    // With skips (Horspool) through what is left.
    while (pos + m <= n) {
        if (whole(pos)) return true;
        pos += skip_[static_cast<unsigned char>(asciiLower(p[pos + m - 1]))];
    }
    return false;
}

bool NoteSearch::matches(const Note& note) const {
    if (key_.empty()) return true;
    if (in(note.title) || in(note.body) || in(note.mail)) return true;
    // A match across the line breaks that join the three parts.
    if (key_.find('\n') == std::string::npos) return false;
    return in(note.title + "\n" + note.body + "\n" + note.mail);
}

std::string noteClipboardText(const Note& note) {
    if (trimView(note.title).empty()) return note.body;
    return note.title + "\n\n" + note.body;
}

std::string noteTitleFromEditor(std::u16string_view text) {
    std::string title = replaceAll(toUtf8(text), "\n", " ");
    return std::string(cutUtf8(title, kNoteTitleMaxBytes));
}

}  // namespace kivo

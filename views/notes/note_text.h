#pragma once
// What the notes view reads out of a note's text: its title as the list and the delete question name it,
// the preview line under it, whether a new note is still blank, whether it matches the list's search, and
// the text "Copy the whole note" puts on the clipboard.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/note.h"

namespace kivo {

// The longest title in UTF-8 bytes; line breaks in a title become spaces.
inline constexpr size_t kNoteTitleMaxBytes = 900;

// The title trimmed when it has any text; otherwise the body's first seven words (white space runs as one
// space), cut to 60 UTF-16 units with "…"; "New note" when the body is blank too.
std::u16string noteDisplayTitle(const Note& note);
// The line under a row's title: the body (after its first line when the title is blank) with white space
// runs as one space, a little over 160 bytes of it at most.
std::string notePreview(const Note& note);
// A note not stored yet whose title, body and mail reference are all blank.
bool isEmptyDraft(const Note& note);
// The list's search, made once for each listing: the text trimmed, in ASCII lower case. A note matches when
// its title, body and mail reference (whose JSON holds the mail's subject and sender), joined by line
// breaks, contain it, ASCII case ignored; an empty search matches every note. Each text is scanned sixteen
// places at a time for those whose first and last bytes fit the search, and with skips (Horspool) where
// that cannot be done.
class NoteSearch {
public:
    explicit NoteSearch(std::u16string_view text);
    bool empty() const { return key_.empty(); }
    bool matches(const Note& note) const;

private:
    bool in(std::string_view text) const;

    std::string key_;
    std::array<size_t, 256> skip_{};
};
// The title, an empty line and the body; the body alone when the title is blank.
std::string noteClipboardText(const Note& note);
// The title as a note keeps it: line breaks as spaces, at most 900 bytes, cut between characters.
std::string noteTitleFromEditor(std::u16string_view text);

}  // namespace kivo

#pragma once
// A UTF-8 copy of a text area's text that follows its edits: each update converts only the units the
// edits since the previous update touched and splices them into the copy, so that keeping the copy costs
// about as much as the edit rather than the whole text. The copy is always what toUtf8 makes of the whole
// text.
//
//   AreaUtf8Copy copy;
//   copy.update(area, note.body);  // after every change of area.text

#include <cstddef>
#include <string>

#include "ui/text/text_area.h"

namespace kivo {

class AreaUtf8Copy {
public:
    // Brings `out` up to date with the area's text (and takes the area's edits). `out` must hold what the
    // previous update left there; anything else is noticed by its length, or announced by reset().
    void update(TextArea& area, std::string& out);
    // The next update converts the whole text.
    void reset() { valid_ = false; }

private:
    void convertAll(TextArea& area, std::string& out);
    bool valid_ = false;
    std::size_t units_ = 0;  // the text's length and the copy's size after the previous update
    std::size_t bytes_ = 0;
    // A place known in both, where the previous edit ended: typing goes on near it.
    std::size_t markUnit_ = 0;
    std::size_t markByte_ = 0;
};

}  // namespace kivo

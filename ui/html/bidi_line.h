#pragma once
// The visual order of one line of text by the Unicode bidirectional algorithm. The layout engine places the
// words of a line left to right in the order they come, which is right only for left-to-right text: a
// Hebrew or Arabic line would read backwards. Each word stays whole (its own letters are ordered when it
// is drawn); the words move.

#include <string_view>
#include <vector>

namespace kivo {

// One word (or other piece) of a line: its text and its box's edges as laid out, left to right in the
// order the text comes.
struct BidiPiece {
    std::string_view text;
    float left = 0;
    float right = 0;
    bool rtl = false;  // set by reorderLine: the piece is set right to left
};

// Moves the pieces to their visual places within the line's extent (each keeps its width and the gaps
// between pieces move with them). The paragraph's direction is that of its first strong character. False
// when the line is all left to right and nothing moved.
bool reorderLine(std::vector<BidiPiece>& pieces);

}  // namespace kivo

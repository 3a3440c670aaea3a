#pragma once
// What the main window's next paint draws, recorded by its canvas: the marks, or their texts one a line.

#include <string>
#include <vector>

#include "app/app.h"
#include "ui/canvas.h"

namespace kivo::test {

inline std::vector<DrawnMark> paintedMarks(App& app) {
    std::vector<DrawnMark> marks;
    app.canvas.recordMarks(&marks);
    app.paint();
    app.canvas.recordMarks(nullptr);
    return marks;
}

inline std::u16string paintedTexts(App& app) {
    std::u16string all;
    for (const DrawnMark& m : paintedMarks(app)) all += m.text + u"\n";
    return all;
}

}  // namespace kivo::test

#pragma once
// A clickable region registered while painting, and a row of the popup menu.

#include <cstdint>
#include <functional>
#include <string>

#include "ui/canvas.h"

namespace kivo {

struct EditField;
struct TextArea;

// Kinds the framework itself gives meaning to; every other kind belongs to the window that registers it.
enum HotKind : int {
    kHotPlain = 0,
    kHotPlainAlt = 28,
    kHotScrollThumb = 29,
    kHotMenuRow = 45,
    kHotToast = 46,
    kHotField = 47,
    kHotArea = 48,
    kHotHtmlBody = 49,
};

struct HotRect {
    Rect rect;
    int kind = 0;
    std::int64_t id = 0;  // as a rule a mailbox id
    std::string key;      // as a rule a folder name or an address
    std::uint64_t uid = 0;
    int index = 0;
    std::u16string tooltip;
    EditField* field = nullptr;
    TextArea* area = nullptr;
    std::string extra;
};

struct MenuItem {
    std::u16string label;
    std::string icon;  // empty for none
    std::function<void()> action;
    bool section = false;     // a section title: small capitals, not clickable
    std::u16string detail{};  // second line of a header row
    bool header = false;      // a person header: initials badge, name and detail; not clickable
};

}  // namespace kivo

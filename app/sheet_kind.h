#pragma once
// The modal pages the main window shows over its dimmed frame, one at a time.

namespace kivo {

enum SheetKind : int {
    kSheetNone = 0,
    kSheetSettings = 1,
    kSheetAccountForm = 2,
    kSheetPrompt = 4,
    kSheetShortcuts = 5,
    kSheetLinkForm = 6,
    kSheetPicker = 7,
    kSheetEventCard = 8,
    kSheetEventEditor = 9,
    kSheetTaskEditor = 10,
};

}  // namespace kivo

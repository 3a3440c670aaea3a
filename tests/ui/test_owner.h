/*
 * Stands in for the application behind a window under test. The theme is built together with the
 * owner, while the database is opened only by the first store() call and then kept. Reports of
 * activity and requests for the shortcuts are merely counted, for a test to read.
 */
#pragma once
// A window owner for tests: a dark theme in the built-in fonts and a store in a temporary folder.

#include <memory>
#include <string>

#include "store/store.h"
#include "tests/support/temp_dir.h"
#include "ui/parse_color.h"
#include "ui/surface_owner.h"

namespace kivo {

inline Theme testTheme() {
    Theme t;
    t.id = "dark";
    const char* colors[kThemeRoles] = {
        "#0f1115", "#e8eaf0", "#a9afbd", "#6b7280", "#23262e", "#1b1e25", "#262a34", "#171a20",
        "#12141a", "#14171d", "#181b22", "#1f232b", "#243047", "#1d2a3a", "#14171d", "#8a90a0",
        "#12141a", "#1a1d24", "#2c313c", "#e8eaf0", "#a9afbd", "#6b7280", "#262a33", "#22d3ee",
        "#0891b2", "#06222a", "#12343d", "#34d399", "#fbbf24", "#f87171", "#22d3ee", "#06222a",
    };
    // Strings and roles are matched by index alone, so their order matters, and a list shorter
    // than kThemeRoles would leave null pointers at its end.
    for (int i = 0; i < kThemeRoles; ++i) t.colors[i] = parseColor(colors[i]);
    t.displayFont = u"Oswald";
    t.bodyFont = u"DM Sans";
    t.readingFont = u"DM Sans";
    return t;
}

class TestOwner : public SurfaceOwner {
public:
    Theme theme = testTheme();
    test::TempDir dir;
    // Declared after dir, so it is destroyed before the folder is.
    std::unique_ptr<Store> db;
    int activity = 0;
    int shortcuts = 0;

    const Theme& currentTheme() const override { return theme; }
    Store* store() override {
        if (!db) db = std::make_unique<Store>(dir.file("kivo.sqlite"));
        return db.get();
    }
    void noteActivity() override { ++activity; }
    void showShortcuts() override { ++shortcuts; }
};

}  // namespace kivo

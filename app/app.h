#pragma once
// The main window, and the owner of all program state on the UI thread. Every other window of the
// program is a Surface whose owner is the App; the App is its own owner. It spans several files, each
// holding one of its parts: app.cpp (life: creation, the PIN gate's hand-over, locking, quitting, child
// windows), app_theme.cpp, app_layout.cpp, app_paint.cpp (the frame and the empty reading pane),
// app_pin_screen.cpp (the PIN screen and its keys) and app_keys.cpp (keys and field routing).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "app/layout_settings.h"
#include "app/pin_lock.h"
#include "ui/edit_field.h"
#include "ui/surface.h"

namespace kivo {

class Store;

// Timers of the main window (the Surface base uses 1 and 2).
inline constexpr int kPreviewTimer = 5;
inline constexpr int kReminderTimer = 62;
inline constexpr unsigned kReminderEveryMs = 30000;

// Hot-rect kinds the frame registers.
inline constexpr int kHotSidebarSplitter = 14;
inline constexpr int kHotListSplitter = 15;

// The PIN screen's line after five wrong PINs: it names the way out.
inline constexpr const char16_t* kLockedOutText =
    u"Locked after 5 wrong PINs. Run  kivo --reset-pin  to reset.";

// The window's size and place on the first start: 80 % of the work area's width and 85 % of its height,
// centred in it.
PixelRect firstStartRect(const PixelRect& workArea);

// A field without text, its caret, selection and scrolling back at the start.
void emptyField(EditField& field);

class App : public SurfaceOwner, public Surface {
public:
    // Nothing is shown and no window exists until create. `store` outlives the App.
    explicit App(Store& store);
    ~App() override;

    // Creates the main window, hidden when `show` is false (started for the tray); false when it cannot be
    // created.
    bool create(bool show);

    // The PIN gate was passed: everything that needs the mailboxes starts.
    void afterUnlock();
    // Back to the PIN gate: everything that reads or fetches mail stops.
    void lock();
    // Leaves the program, after offering to save unfinished messages.
    void quit();
    // The session ends or the program is told to stop: quits without asking.
    void endSession();
    // Restores, shows and raises the window (a second start, the tray icon, child windows).
    void showMain();

    // SurfaceOwner.
    const Theme& currentTheme() const override { return themes[themeIndex]; }
    Store* store() override { return &db; }
    void noteActivity() override;
    void showShortcuts() override;
    void windowClosed(Surface* window) override;

    // Surface.
    std::intptr_t handleMessage(WindowMessage& m) override;
    void onFieldChanged(EditField* field) override;
    void onFieldKey(EditField* field, int key) override;
    void paint() override;
    void onCreate() override;
    void onKey(int key, bool ctrl, bool shift) override;
    void click(const HotRect& hot) override;
    bool onClose() override;
    void onDestroy() override;
    void minSize(int& width, int& height) override {
        width = 760;
        height = 480;
    }

    // Themes (app_theme.cpp): the preset at `index`, wrapped into range, becomes current in every window
    // and is stored.
    void setTheme(int index);

    // Layout and options (app_layout.cpp).
    void loadLayout();
    void saveLayout();
    bool paneOn() const;
    void togglePane();

    // Child windows: the App owns them from here until they close.
    Surface* adoptWindow(ChildWindow child);

    // Sheets: closing drops late results of the sheet's requests (the form generation changes).
    void closeSheet();
    // Posts `work` to the main window, to run only if the form generation is still `generation` then.
    void postForForm(int generation, std::function<void()> work);

    // The PIN screen (app_pin_screen.cpp): its drawing, and Tab and Enter in its fields.
    void drawPinScreen(Rect r);
    void pinFieldKey(EditField* field, int key);

    // The frame (app_paint.cpp).
    void drawSidebar(Rect r);
    void drawMailList(Rect r);
    void drawReadingPane(Rect r);

    // Window base.
    Store& db;

    // PIN gate.
    PinLock pinLock;
    bool locked = true;
    bool choosingPin = false;
    std::u16string pinMessage;
    EditField pinField;
    EditField pinAgainField;

    // Theme.
    std::vector<Theme> themes;
    int themeIndex = 0;

    // Layout and options; the rectangles are those of the last painted frame.
    float sidebarWidth = kDefaultSidebarWidth;
    float listWidth = kDefaultListWidth;
    std::map<std::string, float> listWidths;
    std::map<std::string, bool> paneByFolder;
    bool optTray = true;
    bool optNotify = true;
    bool optRemote = true;
    Rect sidebarRect;
    Rect listRect;
    Rect paneRect;

    // Folder and list: the folder shown (none while curAccount is 0), and whether the list rather than the
    // open message fills the right-hand side while the reading pane is off.
    int64_t curAccount = 0;
    std::string curFolder;
    bool listShown = true;

    // Child windows.
    std::vector<ChildWindow> windows;

    // Sheets and forms: the open sheet (0 none) and the generation that closing or replacing a form
    // advances; workers read it, so it is atomic.
    int sheet = 0;
    std::atomic<int> formGeneration{0};

    // Tray.
    bool trayAdded = false;

    // Life.
    bool quitting = false;

private:
    void placeOnFirstStart(bool show);
    void focusPinField();
    void choosePin(EditField* field);
    void enterPin();
    void showChildrenHiddenByLock();
    bool firstFramePainted = false;
};

}  // namespace kivo

#pragma once
// The main window, and the owner of all program state on the UI thread. Every other window of the
// program is a Surface whose owner is the App; the App is its own owner. It spans several files, each
// holding one of its parts: app.cpp (life: creation, the PIN gate's hand-over, locking, quitting, child
// windows), app_theme.cpp, app_layout.cpp, app_paint.cpp (the frame and the empty reading pane),
// app_pin_screen.cpp (the PIN screen and its keys), app_keys.cpp (keys and field routing),
// app_accounts.cpp (the mailboxes and their lanes), app_watchers.cpp, app_folders.cpp (the folder on show
// and its list), app_search.cpp (the search box and server search), app_sidebar_paint.cpp,
// app_rail_paint.cpp, app_list_paint.cpp (the list's header, toolbar and search box) and
// app_rows_paint.cpp (its rows), app_open.cpp (opening a message in the reading pane or its own window, and
// showing it read everywhere), app_views.cpp (the calendar, tasks and notes views). The sheets, the mailbox
// form, the Settings page, the name prompt and the folder operations live in settings/ (sheets.cpp,
// account_form*.cpp, mailbox_test.cpp, form_ms_signin.cpp, settings_page.cpp, settings_sections.cpp,
// name_prompt.cpp, folder_jobs.cpp), the pages of the Kivo server link in settings/server/; the tray, the
// unread badge, the context menus, the shortcuts card and the click dispatcher in shell/.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/account_entry.h"
#include "app/child_window.h"
#include "app/event_editor.h"
#include "app/hot_kinds.h"
#include "app/layout_settings.h"
#include "app/message_window_host.h"
#include "app/picker_row.h"
#include "app/pin/pin_lock.h"
#include "app/settings_readings.h"
#include "app/sheet_kind.h"
#include "app/task_editor.h"
#include "calendar/cal_env.h"
#include "calendar/cal_sync_thread.h"
#include "calendar/occurrences.h"
#include "core/activity_log.h"
#include "core/json.h"
#include "core/msg_head.h"
#include "core/note.h"
#include "net/server_link.h"
#include "store/note_saver.h"
#include "store/notes_read_ahead.h"
#include "sync/account_lanes.h"
#include "sync/retired_workers.h"
#include "sync/watch_event.h"
#include "sync/watch_timings.h"
#include "sync/watcher.h"
#include "sync/worker_threads.h"
#include "ui/kept_backdrop.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/text/area_utf8_copy.h"
#include "ui/text/edit_field.h"
#include "ui/text/text_area.h"
#include "windows/book/book_host.h"
#include "windows/compose/compose_host.h"
#include "windows/compose/compose_init.h"
#include "windows/rules/rules_host.h"
#include "windows/suggestion.h"

namespace kivo {

class AccountLanes;
class BookSyncThread;
class CalItemsPass;
struct CivilTime;
struct ItemSpan;
struct Message;
struct Note;
class Session;
class Store;
class TrayIcon;
struct ReaderState;
class SuggestionCache;

// Timers of the main window (the Surface base uses 1 and 2).
inline constexpr int kPreviewTimer = 5;
inline constexpr int kNoteSaveTimer = 61;
inline constexpr unsigned kNoteSaveDelayMs = 800;
inline constexpr int kReminderTimer = 62;
inline constexpr unsigned kReminderEveryMs = 30000;
inline constexpr int kConsoleTimer = 71;
inline constexpr unsigned kConsoleEveryMs = 2000;

// Hot-rect kinds the frame and the mail view register beside those of hot_kinds.h.
inline constexpr int kHotSidebarSplitter = 14;
inline constexpr int kHotListSplitter = 15;
inline constexpr int kHotListThumb = 28;
inline constexpr int kHotRailCalendar = 118;
inline constexpr int kHotRailTasks = 150;
inline constexpr int kHotRailNotes = 105;

// The most cached rows a folder's list shows, and the most rows a server search brings.
inline constexpr int kListRows = 200;
inline constexpr int kSearchRows = 300;
// A list cursor move that goes all the way: Home and End.
inline constexpr int kWholeList = 100000;
// In "ui_collapsed", before the id of a mailbox whose "More folders" list is open.
inline constexpr const char* kMoreFoldersOpen = "more:";

// The PIN screen's line after five wrong PINs: it names the way out.
inline constexpr const char16_t* kLockedOutText =
    u"Locked after 5 wrong PINs. Run  kivo --reset-pin  to reset.";

// The window's size and place on the first start: 80 % of the work area's width and 85 % of its height,
// centred in it.
PixelRect firstStartRect(const PixelRect& workArea);

// The two inks of the message list's header and toolbar: its title and its muted texts.
struct ListColours {
    Color title;
    Color muted;
};

class App : public SurfaceOwner, public Surface, public MessageWindowHost {
public:
    // One row of the mailbox form: its key ("imap_port"), the label above it, its text box, and whether
    // it is shown only under "Server settings". (Nested: the network layer has a FormField of its own.)
    struct FormField {
        std::string key;
        std::u16string label;
        EditField edit;
        bool advanced = false;
    };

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

    // The calendar (app_calendar_sync.cpp). The context of one calendar operation: with mail only for the
    // calendar synchronisation thread; the window's own operations take one without, which records the
    // mail owed and leaves the sending to that thread.
    CalEnv calEnv(bool withMail);
    // The calendar synchronisation thread: started after the PIN gate with a run at once, woken after every
    // calendar change and when the calendar or tasks view opens, stopped and joined when the window locks
    // or goes (a server call or mail under way is cut short; nothing when it never started). Each run's
    // warnings are shown once per reason while the program runs.
    void startCalSync();
    void kickCalSync();
    void stopCalSync();

    // SurfaceOwner.
    const Theme& currentTheme() const override { return themes[themeIndex]; }
    Store* store() override { return &db; }
    void noteActivity() override;
    void showShortcuts() override;
    void windowClosed(Surface* window) override;
    bool remoteImagesAllowed() override { return optRemote; }
    void contactsChanged() override;

    // Surface.
    std::intptr_t handleMessage(WindowMessage& m) override;
    void onFieldChanged(EditField* field) override;
    void onFieldKey(EditField* field, int key) override;
    void onAreaChanged(TextArea* area) override;
    bool onAreaKey(TextArea* area, int key, bool ctrl, bool shift) override;
    void paint() override;
    void onCreate() override;
    void onMouseMove(float x, float y) override;
    void onMouseDown(float x, float y, bool doubleClick) override;
    void onMouseUp(float x, float y) override;
    void onWheel(float x, float y, float delta) override;
    void onKey(int key, bool ctrl, bool shift) override;
    void onChar(char16_t ch) override;
    void onTimer(int id) override;
    CursorKind cursorFor(const HotRect* hot) override;
    void click(const HotRect& hot) override;
    bool onClose() override;
    void onDestroy() override;
    void minSize(int& width, int& height) override {
        width = 760;
        height = 480;
    }
    void onRightClick(float x, float y) override;

    // Themes (app_theme.cpp): the preset at `index`, wrapped into range, becomes current in every window
    // and is stored.
    void setTheme(int index);

    // Layout and options (app_layout.cpp).
    void loadLayout();
    void saveLayout();
    bool paneOn() const;
    void togglePane();

    // Recipient suggestions: the last cache built, when (steady milliseconds; 0: to be built again), and
    // the build under way (a result of an older build is dropped).
    std::shared_ptr<const SuggestionCache> suggestionCache;
    uint64_t suggestionCacheTime = 0;
    uint64_t suggestionGeneration = 0;
    bool suggestionBuilding = false;
    // The threads that build it, stopped and joined before the window and the store go.
    WorkerThreads suggestionWorkers;

    // Child windows: the App owns them from here until they close.
    Surface* adoptWindow(ChildWindow child);

    // Compose windows (app_compose.cpp): one opened from its record (a stored draft already open is raised
    // instead), a new message from the mailbox on show, and what compose windows ask of the main window.
    void openCompose(ComposeInit init);
    void composeNew();
    ComposeHost& composeHost();
    // The rules window (app_rules.cpp): one at a time, at a mailbox and optionally a rule for a sender.
    void openRules(int64_t id, const std::string& field, const std::string& value) override;
    RulesHost& rulesHost();

    // The address book window (app_book.cpp): at most one, raised and showing the contact with the address
    // (a new one prefilled when none has it; both may be empty).
    void openBook(const std::string& name, const std::string& address) override;

    // Sheets (settings/sheets.cpp). drawSheet dims the frame and draws the open sheet over it; closing
    // drops late results of the sheet's requests (the form generation changes).
    void drawSheet(Rect client);
    Rect sheetRect(Rect client) const;
    void closeSheet();
    // A key while a sheet is open; every key is taken.
    void sheetKey(int key, bool ctrl, bool shift);
    // Posts `work` to the main window, to run only if the form generation is still `generation` then.
    void postForForm(int generation, std::function<void()> work);

    // The mailbox form (settings/account_form.cpp, account_form_paint.cpp).
    void openAccountForm(int64_t id);
    void addFormField(const std::string& key, const std::u16string& label, bool password, bool advanced,
                      const std::u16string& placeholder);
    FormField* formField(const std::string& key);
    FormField* formField(const EditField* edit);
    void setFormField(const std::string& key, const std::string& text);
    std::string formFieldText(const std::string& key);
    void autofillFromEmail();
    void msServerDefaults(bool on);
    // The full height of the form's content (the sheet is at most this high).
    float formHeight() const;
    void formFieldKey(EditField* field, int key);
    void drawAccountForm(Rect r);
    void drawFormField(FormField& field, Rect r);
    void drawSecurityPicker(int security, Rect r, int kind);

    // Testing and saving the form's mailbox (settings/mailbox_test.cpp).
    Account accountFromForm();
    void saveForm();

    // Microsoft sign-in in the form (settings/form_ms_signin.cpp).
    void formMsStart();
    void openMsSignInPage();
    void copyMsCode();

    // The click dispatcher's own actions (shell/click_dispatch.cpp).
    void clickMessageRow(const HotRect& hot);
    void tickAll();
    void toggleTick(uint64_t uid);
    // The value a click on the read ("\Seen") or flag ("\Flagged") button sets.
    bool flagClickValue(const std::string& flag);
    void removeMailbox(int64_t id);
    void toggleOption(bool& option, const char* key);
    void copyCheckCommands(int index);
    void copyConsole();

    // Compose windows opened from a message or a link (app/app_replies.cpp).
    void replyToSelected(const std::string& mode);
    void composeReply(const Message& message, int64_t accountId, const std::string& folder,
                      const std::string& mode) override;
    void editDraft(const Message& message, int64_t accountId, const std::string& folder) override;
    void composeMailto(const std::string& link) override;
    void composeTo(const std::string& recipients) override;

    // The Settings page (settings/settings_page.cpp, settings_sections.cpp; its Calendar section and that
    // section's clicks in views/calendar/calendar_settings.cpp). What it shows of the store is read into
    // settingsReadings when it opens and after every click, not at every paint.
    void openSettings(int section);
    void showSettingsSection(int section);
    void drawGeneralSettings(float x, float& y, float w);
    void drawCalendarSettings(float x, float& y, float w);
    void drawAboutSettings(float x, float& y, float w);
    bool calendarSettingsClick(const HotRect& hot);

    // The link to the Kivo server (app/app_server_link.cpp). The stored link is read when the PIN gate is
    // passed and again whenever linking or unlinking changes it; every "is this PC linked" asks linked(),
    // so nothing drawn ever unseals the key. noteServerUnlinked: the server refused this PC's key (a
    // watcher or the contacts synchronisation heard it): said once, then shown by Settings and the sidebar.
    // Everything fetched over a link belongs to it: serverLink is a new object exactly when the link
    // changes (another address, another key, unlinked), so an answer counts only while the link it was
    // asked over is still in use (isLinkInUse), and a change forgets what the pages fetched over the old one.
    void reloadServerLink();
    bool linked() const { return serverLink != nullptr; }
    bool isLinkInUse(const std::shared_ptr<const ServerLink>& asked) const {
        return asked && asked == serverLink;
    }
    void noteServerUnlinked();
    void forgetLinkedPages();

    // Linking this PC (settings/server/link_form.cpp): the form, its keys and the Link action.
    void openLinkForm();
    void submitLink();
    void linkFieldKey(EditField* field, int key);
    void drawLinkSheet(Rect r);
    // The server mailbox picker (settings/server/server_picker.cpp): opened after linking or from Settings,
    // its rows from the server's list, and Save. movableAccounts: this PC's mailboxes that could move to the
    // server (switched on, not of the server, with a password).
    void openPicker(bool freshLink);
    void fillPickerRows(const Json& accounts);
    void togglePickerRow(int index);
    void applyPicker();
    std::vector<Account> movableAccounts();
    float pickerSheetHeight();
    void drawPicker(Rect r);
    // Moving this PC's mailboxes to a server that has none (settings/server/move_to_server.cpp).
    void moveToServer();
    // Unlinking (settings/server/unlink_server.cpp).
    void unlinkServer();
    // The Kivo server section of Settings and the copies of mailboxes on this PC
    // (settings/server/server_section.cpp), and the Mailboxes and Rules sections
    // (settings/mailbox_sections.cpp).
    void drawServerSection(float x, float& y, float w);
    void drawMailboxesSection(float x, float& y, float w);
    void drawRulesSection(float x, float& y, float w);
    bool hasServerTwin(const Account& account);
    void setLocalCopy(int64_t id, bool on);
    void clearLocalCopy(int64_t id);
    // Clears the folder on show and the reading pane (its mailbox went or was switched off).
    void clearSelection();

    // The name prompt (settings/name_prompt.cpp): the handler gets the trimmed text and answers "" (close),
    // "\u2026" (it started work and set promptBusy) or an error to show.
    using PromptHandler = std::function<std::u16string(const std::string&)>;
    void openPrompt(const std::u16string& title, const std::u16string& label, const std::u16string& initial,
                    const std::u16string& button, PromptHandler handler);
    void submitPrompt();
    void promptFieldKey(int key);

    // Folder operations (settings/folder_jobs.cpp). folderJob runs `work` on the mailbox's main lane and
    // hands `done` "" or the error on the UI thread (never when the lane drops the job).
    void folderJob(int64_t id, std::function<void(Session&)> work,
                   std::function<void(const std::u16string& error)> done);
    void reloadFolders(int64_t id);
    void createFolderUi(int64_t id, const std::string& parent);
    void renameFolderUi(int64_t id, const std::string& folder);
    void deleteFolderUi(int64_t id, const std::string& folder);
    void emptyFolderUi(int64_t id, const std::string& folder);
    void markFolderRead(int64_t id, const std::string& folder);

    // Context menus (shell/context_menus.cpp).
    void acctMenu(int64_t id, float x, float y);
    void folderMenu(int64_t id, const std::string& folder, float x, float y);
    void messageMenu(uint64_t uid, float x, float y);
    void noteMenu(int64_t noteId, float x, float y);

    // A message handed to `then` on the UI thread (app/with_message.cpp): the one given, else read on the
    // mailbox's lane without marking it seen, else (it cannot be read) its row of the list, headers only.
    void withMailMessage(int64_t accountId, const std::string& folder, uint64_t uid, const Message* message,
                         std::function<void(const Message&)> then);
    // A new task or reminder (views/tasks/mail_to_task.cpp), or a meeting with the conversation's people
    // (views/events/meeting_from_mail.cpp), made from a message: the reader's, or (null) a row of the list.
    void taskFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message* message,
                      bool reminder);
    void taskFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message& m,
                      bool reminder) override;
    void meetingFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message* message);
    void meetingFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message& m) override;

    // The Settings page (settings/settings_page.cpp) and the name prompt (settings/name_prompt.cpp).
    void drawSettings(Rect r);
    void drawPrompt(Rect r);

    // The task editor (views/tasks/task_editor.cpp, task_editor_paint.cpp, task_save.cpp): a stored task
    // opened by sid, or (sid empty) a new one, a copy of `prefill` when given, as a "New reminder" when
    // asked; its keys, clicks and reminder menu; saving, and deleting after a question.
    void openTaskEditor(const std::string& sid, const CalEvent* prefill, bool reminderMode);
    void drawTaskEditor(Rect r);
    void taskFieldKey(EditField* field, int key);
    void taskWhenEdited();
    bool taskNotesKey(int key, bool ctrl, bool shift);
    bool taskEditorClick(const HotRect& hot);
    void taskAlarmMenu(float x, float y);
    void saveTask();
    void deleteTask();

    // The event editor (views/events/event_editor.cpp, event_editor_paint.cpp): a new event over a span, a
    // stored one (or one occurrence of a series) opened by sid, its keys, clicks and reminder menu; saving
    // and deleting with the question whether the people are told (views/events/event_save.cpp); the event
    // card (views/events/event_card.cpp) and its answers; the choice of one occurrence or the whole series.
    void newEvent(int64_t start, int64_t end, bool allDay);
    void openEventEditor(const std::string& sid, int64_t occurrence, bool oneOccurrence);
    void drawEventEditor(Rect r);
    void eventFieldKey(EditField* field, int key);
    bool eventNotesKey(int key, bool ctrl, bool shift);
    bool eventEditorClick(const HotRect& hot);
    void edAlarmMenu(float x, float y);
    void saveEvent();
    void deleteEvent(const std::string& sid, int64_t occurrence);
    void openEventCard(const std::string& sid, int64_t occurrence);
    void drawEventCard(Rect r);
    bool eventCardClick(const HotRect& hot);
    void answerEvent(const std::string& sid, const std::string& status);
    bool isOwnAddress(const std::string& address);

    // The calendar, tasks and notes views (app_views.cpp). Each opens in place of the mail, closing the
    // open sheet and the other two, and is remembered for the next unlock, which restoreView reads back
    // with the calendar's layout. showCalendarAt takes a day (0: the current one) and a layout (-1: the
    // current one); calStep moves the calendar by n spans of its layout. The *Click operations claim the
    // clicks of their view's regions, the rail's button among them.
    void openNotes(int64_t noteId);
    void closeNotes();
    void showCalendarAt(int64_t day, int view);
    // Opens the message a task's or an event's mail reference names (views/events/linked_mail.cpp): at once
    // for a mailbox of this PC, after asking the Kivo server where it is now for a server mailbox. An answer
    // that comes after the user moved on to another sheet or view is offered as a toast instead.
    void openLinkedMail(const std::string& reference);
    // The invitation card of a reader's message (views/events/invite_card.cpp): made once per shown message
    // and kept in the reader; null when the message carries no event.
    std::shared_ptr<InviteCard> invite(ReaderState& reader);
    float drawInviteCard(Surface& window, Rect r, ReaderState& reader, bool measureOnly) override;
    void answerInvite(ReaderState& reader, int answer) override;
    void showInvite(ReaderState& reader) override;
    void calStep(int n);
    void closeCalendar();
    void openTasks();
    void closeTasks();
    void restoreView();
    bool notesClick(const HotRect& hot);
    bool calClick(const HotRect& hot);
    bool tasksClick(const HotRect& hot);
    // The wheel over the open view: true when a list or grid of it under the pointer scrolled.
    bool wheelInView(float x, float y, float delta);
    // Their left column (with the rail) and their right-hand area.
    void drawCalendarBar(Rect r);
    void drawCalendarBarParts(Rect r);
    void drawCalendar(Rect r);
    void drawTasksBar(Rect r);
    void drawTaskList(Rect r);
    void drawNoteList(Rect r);
    void drawNoteEditor(Rect r);
    // The calendar view (views/calendar_*.cpp): its lists read again for the focused day and layout (from
    // the events kept in memory, read from the store only when calendarTick has moved), what every change of
    // events or tasks calls, the wheel over its grid or "Coming up", and its painters.
    void reloadCalendar();
    void calendarChanged();
    bool calendarWheel(float x, float y, float delta);
    void drawMonthGrid(Rect r);
    void drawTimeGrid(Rect r, int days);
    void drawAgenda(Rect r);
    // The calendar area's paper (the grey theme's rounded sheet on the sidebar colour); returns the sheet.
    Rect drawCalendarPaper(Rect r);
    // The body's grid under its items, from the kept picture: `grid` draws it on the paper when the key
    // (what the grid depends on besides the theme, the place and the scale) moved. The items over it are
    // kept too, the ones under the pointer drawn again over them (CalItemsPass).
    void drawCalendarGrid(Rect body, BackdropKey key, const std::function<void()>& grid,
                          const std::function<void(const CalItemsPass&)>& items);
    // The month layout's items over its grid, with the days' regions.
    void drawMonthItems(Rect r, const int64_t* bounds, const CivilTime* days, const Rect* pills,
                        int anchorMonth, const CalItemsPass& pass);
    // The week or day layout's items over its grid: the all-day band's and the timed ones.
    void drawTimeGridItems(Rect r, int days, const int64_t* bounds, const std::vector<ItemSpan>& spans,
                           const std::vector<std::vector<size_t>>& band, float B, Rect view, float top,
                           const CalItemsPass& pass);
    void drawTaskCheck(float x, float y, float size, const Occurrence& item, Color color, const Rect* clip,
                       const CalItemsPass& pass);
    Color itemColor(const Occurrence& item) const;

    // The notes view's list, selection and saving (views/notes/notes_model.cpp), its editors and autosave
    // (views/notes/notes_editor.cpp), notes made from mail and the way back to it
    // (views/notes/note_mail.cpp), its painting (views/notes/notes_paint.cpp), clicks and keys
    // (views/notes/notes_input.cpp). The contacts and notes synchronisation thread runs while this PC is
    // linked (app/app_book_sync.cpp).
    void reloadNotes();
    std::vector<Note*> visibleNotes();
    Note* currentNote();
    void selectNote(int64_t id);
    void addNote(Note note, bool focusBody);
    // Stores the selected note's edits before returning, after a save under way on the worker.
    void saveNoteNow();
    // The autosave: hands the selected note's edits to the worker (or, while a save runs there, once it
    // has landed), and takes in what a save came to: when the worker tells it landed, or waiting for it
    // (landNoteSave) before the list is read again.
    void autosaveNote();
    void noteSaveLanded();
    void landNoteSave();
    void applyNoteSave(const NoteSaved& saved);
    void trashNote(bool toTrash);
    void purgeNote();
    void emptyNotesTrash();
    void notesChanged();
    void onNoteEdited();
    void noteFieldKey(EditField* field, int key);
    bool noteAreaKey(int key, bool ctrl, bool shift);
    void showNotesOrTrash(bool trash);
    void copyNote();
    // A note from a message: the one the reader shows, or (null) a row of the list, read on the lane.
    void noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message& m) override;
    void noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message* message);
    void openNoteMail();
    void unlinkNoteMail();
    void startBookSync();
    void kickBookSync();
    void stopBookSync();
    // The contacts synchronisation brought changes from the server.
    void serverContactsChanged();
    bool notesWheel(float x, float y, float delta);
    // The tasks view's list read again (views/tasks/tasks_view_state.cpp); returns the tick it was read at.
    uint64_t reloadTasks();
    // The listed tasks in one state (1 overdue .. 5 done, as calendar/task_state.h names them), in list
    // order; 0 gives every task not done.
    std::vector<const CalEvent*> tasksInState(int state) const;
    // What the tasks view does (views/tasks/tasks_actions.cpp): a task from the quick-add field, a task
    // marked done or not done, and the editor on a new task (all day today with the Today filter). Its
    // clicks, keys and wheel are in views/tasks/tasks_input.cpp, its painting in
    // views/tasks/tasks_sidebar.cpp and views/tasks/tasks_paint.cpp.
    void quickAddTask();
    void markTaskDone(const std::string& sid, bool done);
    void newTask();
    void quickAddKey(int key);
    bool tasksWheel(float x, float y, float delta);

    // The mail actions (app_actions.cpp). selectedUids: the ticked rows in ascending order, else the
    // current message, else none. Each action changes the list, the store, the readers and the counts at
    // once, then the server on the mailbox's main lane.
    std::vector<uint64_t> selectedUids() const;
    void doFlag(int64_t id, const std::string& folder, const std::vector<uint64_t>& uids,
                const std::string& flag, bool on) override;
    // To the trash; in the trash, for good once the user confirms it.
    void doDelete(int64_t id, const std::string& folder, const std::vector<uint64_t>& uids) override;
    void doMove(int64_t id, const std::string& folder, const std::vector<uint64_t>& uids,
                const std::string& target);
    // The "Move to" menu's entries for these messages.
    std::vector<MenuItem> moveItems(int64_t id, const std::string& folder,
                                    const std::vector<uint64_t>& uids) override;
    // To the spam folder, or from it back to the inbox.
    void toggleSpam(int64_t id, const std::string& folder, const std::vector<uint64_t>& uids) override;
    // Closes every message window showing one of these messages.
    void closeMessageWindows(int64_t id, const std::string& folder, const std::vector<uint64_t>& uids);

    // The mouse (app_mouse.cpp) and the keys (app_keys.cpp). moveListCursor moves the current row by
    // `delta` rows (when there is none, to the first row, or to the last for a move of kWholeList or
    // more), keeps it in view and opens it in the pane, or only selects it with the pane off.
    void moveListCursor(int delta);
    float listRowHeight() const;
    const MsgHead* currentRow() const;
    // The keys of the mail view and of each other view (no sheet open), the Ctrl keys the views share
    // (true when taken), and a click on a region of a kind made up by a key.
    void mailKey(int key, bool ctrl, bool shift);
    void tasksKey(int key, bool ctrl);
    void calendarKey(int key, bool ctrl);
    void notesKey(int key, bool ctrl);
    bool viewCtrlKey(int key);
    void clickKind(int kind);
    void focusSearch();

    // Recipient suggestions for compose windows (app_suggestions.cpp): ranked from a cache that a worker
    // builds (after unlocking, when the book changes, and on a request two minutes after the last build).
    std::vector<Suggestion> suggestRecipients(const std::string& query, size_t limit);
    std::vector<std::string> ownAddresses() const;
    void refreshSuggestions();
    // The book changed: the next suggestions come from a new build.
    void rebuildSuggestions();

    // The PIN screen (app_pin_screen.cpp): its drawing, and Tab and Enter in its fields.
    void drawPinScreen(Rect r);
    void pinFieldKey(EditField* field, int key);

    // Mailboxes and their lanes (app_accounts.cpp). laneFor raises Error "Mailbox not found" for a
    // mailbox the store no longer holds. Lanes that go are retired: told to stop and ended on a thread of
    // their own, so the window never waits for a network call of theirs.
    void loadAccounts();
    AccountLanes& laneFor(int64_t accountId) override;
    void retireLanes(int64_t accountId);
    void retireAllLanes();
    AccountEntry* findAccount(int64_t accountId);
    const AccountEntry* findAccount(int64_t accountId) const;
    Color accountColor(int64_t accountId) const override;
    std::string folderRole(int64_t accountId, const std::string& folder) const override;
    std::u16string folderLabel(int64_t accountId, const std::string& folder) const;
    void loadCounts(int64_t accountId);
    // Adds to a folder's unread count in the sidebar and in the store (never below 0): a change made here
    // before the server has it.
    void addUnread(int64_t accountId, const std::string& folder, int64_t delta);
    // The watchers (app_watchers.cpp): one per shown mailbox while unlocked. A stopped or retired watcher
    // ends on a thread of its own; every one is joined before the store closes.
    void startWatchers();
    void stopWatchers();
    void retireWatcher(int64_t accountId);
    void wakeWatcher(int64_t accountId);
    void wakeWatchers();
    // A watcher's report, on the UI thread: the activity log, the mailbox's status, counts and list.
    void onWatchEvent(const WatchEvent& event);
    // New mail for the notification, shown only while the window is not in front.
    void notifyNewMail(int64_t accountId, const std::vector<MsgHead>& heads);
    void folderChanged(int64_t accountId, const std::string& folder);

    // Opening messages (app_open.cpp). openMessage shows a message of the folder on show in the reading
    // pane: its row at once, its body from the cache on the mailbox's opening lane or downloaded on its
    // main lane; a result for a message the user has left is dropped. seenLocally shows a message as read
    // in the list, the store, the counts and every reader (the server knows already). forEachReader
    // reaches the reading pane and then each message window's reader, with the window showing it.
    void openMessage(uint64_t uid);
    void seenLocally(int64_t accountId, const std::string& folder, uint64_t uid) override;
    void forEachReader(const std::function<void(ReaderState&, Surface&)>& visit);
    // The reader's copy of the selected message's row, when the reading pane shows it.
    const MsgHead* readerHead() const;
    // The reading pane shows nothing.
    void clearReader();
    // A click on a region of the reading pane's reader.
    void readerClickInPane(const HotRect& hot);
    // A toast whose click does `action` besides closing it (app_toast_action.cpp); a later toast drops
    // the action. toastClicked is the click on any toast.
    void toastWithAction(const std::u16string& text, std::function<void()> action);
    void toastClicked(const HotRect& hot);
    std::function<void()> toastAction;
    std::u16string toastActionText;  // the toast the action belongs to
    // The selected message in its own window (a draft in a compose window); a message in a window of its
    // own, the one already showing it brought to the front.
    void openSelected();
    void openInWindow(int64_t accountId, const std::string& folder, uint64_t uid);
    WindowHandle mainWindow() override { return hwnd; }

    // The folder on show and its list (app_folders.cpp). `clicked`: chosen again by the user, which makes
    // a second choice of the folder on show a check for mail.
    void selectFolder(int64_t accountId, const std::string& folder, bool clicked);
    void reloadList();
    void syncCurrent(bool manual);
    void showFrom(const std::string& address);

    // The search box and searching the server (app_search.cpp).
    void serverSearch();
    void clearSearch();
    void searchFieldKey(int key);

    // The frame (app_paint.cpp), the sidebar (app_sidebar_paint.cpp), the view rail (app_rail_paint.cpp) and
    // the message list (app_list_paint.cpp, app_rows_paint.cpp).
    // The frame of an open calendar, tasks or notes view, and what every unlocked frame ends with.
    void paintView(Rect client);
    void paintOverlays(Rect client);
    void drawSidebar(Rect r);
    void drawRail(float x, float y, float width, int activeView);
    // Where the last button of a rail drawn at x, `width` wide, ends.
    static float railEnd(float x, float width);
    void drawMailList(Rect r);
    void drawSearchBox(Rect r, const std::u16string& hint);
    void drawListRows(Rect r, float headerY);
    void drawReadingPane(Rect r);
    ListColours listColours() const;
    // What the list says when it has no rows, and what the banner says about a search.
    std::u16string emptyListText() const;
    std::u16string searchBannerText() const;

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

    // Mailboxes: the shown ones in sidebar order, and the lanes of every mailbox in use.
    std::vector<AccountEntry> accounts;
    // The stored mailboxes that are switched off (id and name), which the sidebar offers to switch on.
    std::vector<std::pair<int64_t, std::string>> switchedOff;
    std::map<int64_t, std::unique_ptr<AccountLanes>> lanes;
    // The Kivo server has said it no longer knows this PC.
    bool serverUnlinked = false;
    // The stored link as read last (null: not linked), and whether a stored key could not be unsealed here
    // (a database copied from another user or computer): the PC has to link again.
    std::shared_ptr<const ServerLink> serverLink;
    bool serverKeyUnreadable = false;
    // One watcher per shown mailbox while unlocked, with the timings each is made with; the retired
    // watchers and lanes until they end (all joined before the store closes).
    std::map<int64_t, std::unique_ptr<Watcher>> watchers;
    WatchTimings watchTimings;
    RetiredWorkers retired;

    // Folder and list: the folder shown (none while curAccount is 0), its rows (at most 200 cached ones,
    // narrowed by listFilter, or a server search's results), and whether the list rather than the open
    // message fills the right-hand side while the reading pane is off.
    int64_t curAccount = 0;
    std::string curFolder;
    std::vector<MsgHead> rows;
    int64_t folderTotal = 0;
    bool syncing = false;   // a check the user asked for (or of an empty list) runs
    std::string syncError;  // why the folder's last synchronisation failed
    std::u16string listFilter;
    EditField searchField;
    bool serverResults = false;
    bool serverSearching = false;
    int64_t serverTotal = 0;
    std::u16string serverQuery;
    // Advanced by every search and by every way back to the folder: a result of an older search is late.
    uint64_t searchGeneration = 0;
    uint64_t curUid = 0;
    std::set<uint64_t> tickedUids;
    // The reading pane, and the message the opening lanes are to serve (a job for any other stops unrun).
    ReaderState paneReader;
    std::atomic<uint64_t> openUid{0};
    float listScroll = 0;
    bool listShown = true;

    // Views shown in place of the mail (one at a time), and the calendar's layout: 0 month, 1 week, 2 day,
    // 3 agenda.
    bool notesOpen = false;
    bool calOpen = false;
    bool tasksOpen = false;
    int calView = 0;
    // Goes up while the calendar is shown (every 30 seconds) and with every change of calendar data; the
    // calendar and tasks views read their data again when it moved since they last did.
    uint64_t calendarTick = 0;
    // The tasks view: its filter (0 To do .. 5 Done, as calendar/task_state.h names them), the tasks it
    // lists in display order with the calendarTick they were read at, and how far the list is scrolled.
    int taskFilter = 0;
    std::vector<CalEvent> taskList;
    uint64_t taskListTick = 0;
    float taskListScroll = 0;
    // The list's content height and viewport as last painted (the wheel reads them), and the quick-add
    // field.
    float tasksHeight = 0;
    Rect tasksRect;
    EditField quickAdd;

    // The notes view: the notes or the Trash, the stored notes and at most one new one (id 0, first), the
    // selection (-1 none), unsaved edits and what the toolbar says of them, the editors, the search box,
    // and the list's scroll and extent as last painted.
    bool notesTrashView = false;
    bool noteDirty = false;
    std::vector<Note> noteList;
    int64_t selectedNote = -1;
    EditField noteTitle;
    TextArea noteBody;
    // Keeps the selected note's body equal to noteBody's text as it is typed (reset when either is loaded).
    AreaUtf8Copy noteBodyCopy;
    EditField noteSearch;
    std::u16string noteStatus;
    float notesScroll = 0;
    float notesContentHeight = 0;
    Rect notesListRect;
    // The notes read ahead after an unlock, while the view has not held them yet.
    NotesReadAhead notesAhead;
    // The autosave's worker, and whether the autosave fell due while it was still storing an earlier save.
    NoteSaver noteSaver;
    bool noteSaveWaiting = false;
    // The contacts and notes synchronisation thread (made by the first startBookSync).
    std::unique_ptr<BookSyncThread> bookSync;

    // The calendar's focused day (a local midnight, 0 until chosen), the month of its mini month (year 0:
    // the focused day's), the range its body shows and the occurrences of the body, the mini month and
    // "Coming up"; the calendarTick they were last read at (none yet: all ones); the scroll of the week/day
    // grid or agenda (-1: chosen on the next paint) and of "Coming up".
    int64_t calAnchor = 0;
    int miniYear = 0;
    int miniMonth = 0;
    int64_t rangeFrom = 0;
    int64_t rangeTo = 0;
    std::vector<Occurrence> calItems;
    std::vector<Occurrence> miniItems;
    std::set<int64_t> miniBusyDays;  // the days of miniItems, worked out as they are read
    std::vector<Occurrence> comingUp;
    uint64_t calLoadedVersion = ~uint64_t{0};
    float gridScroll = -1;
    float gridHeight = 0;
    Rect gridRect;
    float comingScroll = 0;
    Rect comingRect;
    float hourHeight = 48;
    // The calendar area as last drawn, the pictures of its body's grid, of the grid with the items over it,
    // and of its left column.
    Rect calendarRect;
    KeptBackdrop calGrid;
    KeptBackdrop calGridItems;
    KeptBackdrop calBar;
    // The task check boxes the body drew (their regions go last), the stored events as read at
    // calEventsVersion, this PC's calendar number, and the tasks overdue and due today, in that order.
    struct TaskCheck {
        Rect hit;
        std::string sid;
        bool done = false;
    };
    std::vector<TaskCheck> taskChecks;
    std::vector<CalEvent> calEvents;
    uint64_t calEventsVersion = ~uint64_t{0};
    int64_t calPcId = 0;
    std::vector<CalEvent> dueTasks;
    std::vector<int> dueTaskStates;  // 1 overdue, 2 due today
    // The calendarTick the sidebar's lists were made at (all ones: make them again) and the first day of
    // the mini month they hold: a step that moves neither keeps them.
    uint64_t calSideVersion = ~uint64_t{0};
    int64_t calMiniFrom = 0;

    // Child windows, and how many message and compose windows were opened (each cascades by it).
    std::vector<ChildWindow> windows;
    int windowCount = 0;

    // Sheets and forms: the open sheet (0 none) and the generation that closing or replacing a form
    // advances; workers read it, so it is atomic.
    int sheet = 0;
    std::atomic<int> sheetGen{0};
    // The heights the event card and the two editors measured when they last drew (0: none yet).
    float eventCardHeight = 420;
    float eventEditorHeight = 0;
    // The event editor, and the event card's event (none: the card shows nothing), its sid and the
    // occurrence clicked (0: none).
    EventEditor editor;
    std::optional<CalEvent> cardEvent;
    std::string cardSid;
    int64_t cardOccurrence = 0;
    // The task editor, and the height its content needs (460 until it first draws).
    TaskEditor taskEd;
    float taskEditorHeight = 0;

    // The mailbox form: the mailbox edited (0 while adding) and the generation it was opened with, its
    // fields, signature, status line, the connection test running, the security choices, the expanded
    // server settings, the Microsoft sign-in and the colour; how far its content is scrolled in a window
    // too low for it; and the label the autofill last filled in.
    int64_t formId = 0;
    int formOpenGeneration = 0;
    std::vector<FormField> formFields;
    TextArea formSignature;
    std::u16string formStatus;
    bool formStatusError = false;
    bool formBusy = false;
    int formImapSecurity = 1;
    int formSmtpSecurity = 1;
    bool formServerOpen = false;
    bool formMsMode = false;
    std::string formMsBlob;
    std::u16string formMsCode;
    std::u16string formMsUrl;
    std::u16string formMsStatus;
    std::string formColor = "#ff3b2b";
    float formScroll = 0;
    bool formFollowFocus = false;
    std::string autofilledLabel;

    // The Settings page: the section shown (kept between openings), how far its body is scrolled, the
    // heights of its content and view as last drawn, what each mailbox stores on this PC (measured on
    // opening), and what it shows of the store.
    int settingsSection = 0;
    float settingsScroll = 0;
    float settingsContentHeight = 0;
    float settingsViewHeight = 0;
    std::map<int64_t, int64_t> localSizes;
    SettingsReadings settingsReadings;

    // The name prompt.
    std::u16string promptTitle;
    std::u16string promptLabel;
    std::u16string promptButton;
    std::u16string promptError;
    EditField promptField;
    PromptHandler promptHandler;
    bool promptBusy = false;

    // The link form: its fields, the line under them, a press of Link under way, the plain-http address
    // the user has been warned about (this run only), and the generation the form was opened with.
    EditField linkAddressField;
    EditField linkPinField;
    std::u16string linkStatus;
    bool linkBusy = false;
    std::string httpWarnedAddress;
    int linkFormGeneration = 0;
    // The server mailbox picker: its rows, the server's list being asked for, its status line, whether it
    // follows the link of a PC that used no server mailboxes, and the generation it was opened with; the
    // move to the server under way.
    std::vector<PickerRow> pickerRows;
    bool pickerLoading = false;
    std::u16string pickerStatus;
    bool pickerFreshLink = false;
    int pickerGeneration = 0;
    std::vector<Account> pickerMovable;  // the move offer's mailboxes, read with the server's list
    bool movingToServer = false;

    // The Devices and Server sections of Settings (settings/server/devices_section.cpp,
    // settings/server/server_check_section.cpp): what the server last answered (null after a failure) and the
    // link it answered over, whether a fetch or a sign-out is under way, and why the last fetch failed.
    // They outlive the sheet, not the link. The copy button of a check is offered only when the report
    // came over an https link.
    void loadDevices();
    void revokeDevice(int index);
    void drawDevicesSection(float x, float& y, float w);
    void loadServerReport();
    void drawServerCheckSection(float x, float& y, float w);
    bool commandsCopyable() const;
    Json devices;
    std::shared_ptr<const ServerLink> devicesLink;
    bool devicesLoading = false;
    std::u16string devicesError;
    Json serverReport;
    std::shared_ptr<const ServerLink> reportLink;
    bool reportLoading = false;
    std::u16string reportError;

    // The server console (settings/server/server_console.cpp): "~" opens and closes it; while open it asks
    // the server every 2 seconds for its log rows after the newest one it has. Locking closes it; a change of
    // the link starts its server rows afresh.
    void toggleConsole();
    void consolePoll();
    void parseDevlog(const Json& reply, const std::string& error);
    void drawConsole(float width, float height);
    bool consoleWheel(float y, float delta);
    std::vector<LogEvent> consoleRows() const;
    bool consoleOpen = false;
    float consoleScroll = 0;
    float consoleHeight = 0;
    float consoleContentHeight = 0;
    std::vector<LogEvent> serverLog;
    int64_t serverLogLastId = 0;
    bool consolePolling = false;
    int serverPush = -1;
    std::string consoleError;

    // The keyboard shortcuts sheet (shell/shortcuts_sheet.cpp): how far its columns are scrolled in a
    // window too low for them, and the most it could be as last drawn.
    void drawShortcuts(Rect r);
    float shortcutsScroll = 0;
    float shortcutsScrollMax = 0;

    // Reminders (views/events/reminders.cpp): those that came due since the last look, told once each; the
    // clock's time is `now` (UTC seconds).
    void checkReminders();
    void checkRemindersAt(int64_t now);
    // Times the next look (the reminder timer) after a look at `now`.
    void armReminderTimer(int64_t now);
    // The events changed, or may have, or the calendar opened: once the looks have begun, the next one
    // comes within a second.
    void lookForRemindersSoon();
    // Writes the window's end to the store when it moved since last written.
    void keepReminderWindow();
    // The end of the window looked at, the earliest moment a reminder may fall due after it (or the next
    // scan is due), the events' version the scan read, and the end last written to the store.
    int64_t remindersScanned = 0;
    int64_t nextReminderAt = 0;
    uint64_t remindersVersion = 0;
    int64_t remindersKept = 0;

    // The tray (shell/tray.cpp): its icon and menu while the window exists, the menu's commands, the
    // greyed commands while locked, whether the window is in front (no new-mail notice then), and a
    // desktop notice whose click brings the window up. trayAdded: a tray shows the icon.
    void addTrayIcon();
    void removeTrayIcon();
    void trayCommand(int command);
    void showTrayLock();
    bool inFront();
    void showNotice(const std::string& title, const std::string& text);
    std::unique_ptr<TrayIcon> trayIcon;
    bool trayAdded = false;

    // The unread count outside the window (shell/unread_badge.cpp): the total last shown, the total now,
    // and updating the title, the tray's title, the launcher and the window's icon when it moved (whenever
    // the counts change, shown or hidden, and after every frame).
    int64_t badgeTotal = 0;
    int64_t unreadTotal() const;
    void updateUnreadBadge();
    void showTrayTitle();

    // Life.
    bool quitting = false;

    // The threads of the sheets' requests (connection tests, sign-ins): stopped and joined before the
    // window and the store go.
    WorkerThreads workers;

    // The calendar synchronisation thread (made by the first startCalSync), and the warnings of its runs
    // already shown while the program runs ("<sid>|<text>" for a mail, "sync|<text>" for a run), so that a
    // mail or a server failing run after run is told once per reason.
    std::unique_ptr<CalSyncThread> calSync;
    std::set<std::string> shownSyncWarnings;

private:
    // What a calendar synchronisation run did, on the UI thread.
    void calSyncFinished(const CalSyncResult& result);
    std::unique_ptr<AccountLanes> makeLanes(const Account& account);
    // The server half of an action: `job` on the mailbox's main lane; its failure is shown and the folder
    // on show synchronised again; with `reloadCounts` the sidebar's counts are read again after it.
    // `settled` runs on the UI thread once the job has ended: with true when it did its work, with false
    // when it failed or its lane stopped.
    void postAction(int64_t accountId, std::function<void(Session&)> job, bool reloadCounts,
                    std::function<void(bool done)> settled = {});
    // The local half of a flag change: the list on show, every reader of the folder, the store (once per
    // uid, every uid a view showed goes into `reached`) and the unread count. Returns the uids whose flag
    // it changed.
    std::vector<uint64_t> flagLocally(int64_t accountId, const std::string& folder,
                                      const std::vector<uint64_t>& uids, const std::string& flag, bool on,
                                      std::set<uint64_t>& reached);
    // A flag change the server did not take: the flag of `uids` goes back to `was` in every view and in
    // the store, which the server still agrees with.
    void unflag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                const std::string& flag, bool was);
    // The server half of deleting or moving `uids` out of `folder`. Until the job has ended the rows stay
    // off the list, and once it is done they go from the store again: a synchronisation (the watcher's
    // own connection, or a job queued before this one) that read the folder before the change would
    // otherwise store and show them again.
    void postRemoval(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                     std::function<void(Session&)> job);
    // Per folder (folderKey), the uids whose removal jobs have not ended yet; once for each such job.
    std::map<std::string, std::vector<uint64_t>> leavingUids;
    bool dropRows(const std::vector<uint64_t>& uids, uint64_t* next);
    void placeOnFirstStart(bool show);
    void focusPinField();
    void choosePin(EditField* field);
    void enterPin();
    void showChildrenHiddenByLock();
    void restoreCurrentFolder();
    bool firstFramePainted = false;
    std::unique_ptr<ComposeHost> composeHost_;
    std::unique_ptr<RulesHost> rulesHost_;
    std::unique_ptr<BookHost> bookHost_;
};

}  // namespace kivo

#pragma once
// The address book: a window of its own with the contacts on the left (a search box over them) and one
// contact's form on the right. It reads and writes contacts through the Store only; every change tells the
// owner (contactsChanged), which empties the recipient suggestions and wakes the contacts synchronisation.
// Importing and exporting a file runs on a thread of the window's own while a progress line shows; the
// result is applied on the UI thread. It spans several files: book_window.cpp (the model: loading,
// filtering, selecting, the form's checks and saving, deleting, finding, writing, closing),
// book_transfer.cpp (import and export), book_paint.cpp (drawing and clicks) and book_keys.cpp (keys,
// edits and the wheel).
//
//   auto book = std::make_unique<BookWindow>(owner, host);
//   if (book->open(0)) book->findOrAdd(name, address);

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact.h"
#include "store/store.h"
#include "sync/worker_threads.h"
#include "ui/surface.h"
#include "windows/book/book_host.h"

namespace kivo {

// The placement the window keeps between runs.
inline constexpr const char* kBookPlacement = "ui_bookwin";
// One row of the contact list: a 54-pixel row and a 2-pixel gap.
inline constexpr float kBookRowPitch = 56;

// Clickable regions of the address book window.
enum BookHot : int {
    kHotBookNew = 64,
    kHotBookImport = 65,
    kHotBookExport = 66,
    kHotBookRow = 67,
    kHotBookSave = 68,
    kHotBookDelete = 69,
    kHotBookWrite = 70,
};

// The five states of the form (which the right-hand side shows).
enum class BookForm { empty, showing, edited, fresh, freshEdited };

// What an import read from its file (the contacts stay on the import's thread), or why it read nothing.
struct BookImportRead {
    std::string error;  // a sentence for the user; empty when the file was read
    size_t parsed = 0;  // the contacts read
};

// The UI thread's answer to an import's thread once the file is read: whether the store is to take it.
// Given once, by the UI thread: after it looked at what was read, or when the window goes first.
struct BookImportAnswer {
    std::promise<bool> promise;
    bool given = false;
    void give(bool goOn) {
        if (given) return;
        given = true;
        promise.set_value(goOn);
    }
};

// What the search looks in: per contact, its name, address, other addresses, company and phone lower-cased
// (ASCII) and joined by a byte never typed, the contacts one after another in one text (each key ends
// with a NUL), so that a match never spans two texts and a search of the whole book reads one run of
// memory.
struct BookSearchKeys {
    std::string text;
    std::vector<size_t> starts;  // where each contact's key starts in `text`; the text's size last
    // The key of the contact at `row` of the book, without its NUL.
    std::string_view key(size_t row) const {
        return {text.data() + starts[row], starts[row + 1] - starts[row] - 1};
    }
};
BookSearchKeys bookSearchKeys(const std::vector<Contact>& book);

// What an import stored: the counts and the book as the store then holds it with its search keys (both
// made on the import's thread), or the store's error.
struct BookImportDone {
    size_t parsed = 0;
    ImportCounts counts;
    std::vector<Contact> book;
    BookSearchKeys keys;
    std::string error;
};

// The import's summary toast: "Imported A new", ", updated U" when U is not 0, and " (K already there)"
// when some of the parsed contacts neither came in new nor changed one.
std::u16string importSummary(size_t parsed, const ImportCounts& counts);

class BookWindow : public Surface {
public:
    BookWindow(SurfaceOwner& owner, BookHost& host);
    ~BookWindow() override;

    // Virtual operations, in the framework's order.
    void onFieldChanged(EditField* field) override;
    void onFieldKey(EditField* field, int key) override;
    void onAreaChanged(TextArea* area) override;
    bool onAreaKey(TextArea* area, int key, bool ctrl, bool shift) override;
    void paint() override;
    void onWheel(float x, float y, float delta) override;
    void onKey(int key, bool ctrl, bool shift) override;
    void click(const HotRect& hot) override;
    bool onClose() override;
    void onDestroy() override;
    // Tall enough for the form: its notes box (60 high at least) ends above the row of buttons.
    void minSize(int& width, int& height) override {
        width = 720;
        height = 560;
    }

    // Opening: creates and shows the window over the main window (placement restored, cascaded by
    // `cascade`); false when it cannot be created. `begin` is the part after the system window exists, also
    // used by tests that give the window a headless one.
    bool open(int cascade);
    void begin(int cascade);

    // The model (book_window.cpp).
    BookForm formState() const;
    void loadContacts(int64_t id);
    // loadContacts with the contacts and their search keys already made (an import makes them on its
    // thread).
    void showContacts(std::vector<Contact> book, BookSearchKeys keys, int64_t id);
    void reload();
    void applyFilter();
    void loadForm(const Contact& contact);
    bool selectContact(int64_t id);
    void moveSelection(int step);
    void scrollToSelected();
    void newContact(const std::string& name, const std::string& address);
    bool saveContact(bool quiet);
    void deleteContact();
    void findOrAdd(const std::string& name, const std::string& address);
    void writeEmail();
    // The form's fields in tab order: name, company, email, phone, other addresses.
    std::vector<EditField*> formFields();
    // The contact at that position of `filtered`; none past the end.
    const Contact* filteredAt(size_t position) const;
    // The position of `selectedId` in `filtered`; -1 when it is not there.
    long selectedPosition() const;

    // Import and export (book_transfer.cpp): the dialogs, then the work on the window's thread.
    void exportContacts();
    void importContacts();
    // The parts after the dialogs, also used by tests: an export to `path` as CSV or vCard, an import of
    // the file at `path`.
    void exportTo(const std::string& path, bool csv);
    void importFrom(const std::string& path);
    // What was read reaches the UI thread: true when the store is to take it (an edited form saved first),
    // false when the import ends here with its warning.
    bool importRead(const BookImportRead& read);
    void importStored(BookImportDone done);
    // A file is being read or written (the progress line shows, the toolbar's Import and Export wait).
    bool busy() const { return !progress.empty(); }

    // Drawing (book_paint.cpp).
    void drawButton(Rect r, const std::u16string& label, const std::u16string& tooltip, int kind,
                    bool primary, std::string_view icon);
    void drawLabeledField(EditField& field, const std::u16string& caption, float x, float y, float width);

    BookHost& host;
    Store& db;
    std::vector<Contact> contacts;
    std::vector<size_t> filtered;
    EditField searchField;
    EditField nameField;
    EditField emailField;
    EditField otherField;
    EditField phoneField;
    EditField companyField;
    TextArea notesArea;
    int64_t selectedId = 0;
    bool isNew = false;
    bool dirty = false;
    float listScroll = 0;
    Rect listRect{16, 130, 340, 328};
    std::u16string status;
    bool statusIsError = false;
    // The import or export under way ("Importing contacts…"); empty when none.
    std::u16string progress;

private:
    // Per contact, its bookSearchKeys; the query that made `filtered`; and the lists earlier queries left,
    // each query holding the one before and the last held by filterQuery. Typing on narrows `filtered`
    // (keeping it here), Backspace takes back the list kept for the shorter query, so neither reads the
    // whole book again.
    struct Narrowed {
        std::string query;
        std::vector<size_t> rows;
    };
    BookSearchKeys searchKeys;
    std::string filterQuery;
    bool filterValid = false;
    std::vector<Narrowed> narrowed;
    // Where the selected contact was last found in `contacts` (checked before it is trusted).
    mutable size_t selectedRow = 0;
    // After a change: suggestions and the contacts sync are told, and the list is read again.
    void changed(int64_t id);
    void paintHeader(float width);
    void paintList(Rect panel);
    void paintForm(Rect panel);
    // The answer the import under way waits for, if any.
    std::shared_ptr<BookImportAnswer> importAnswer;
    // The import or export thread; joined before the window goes.
    WorkerThreads transfers{"Importing or exporting contacts failed"};
};

}  // namespace kivo

// The address book's import and export. The dialogs run on the UI thread; reading, merging and writing
// the file run on the window's own thread while the progress line shows, and each result comes back to the
// UI thread, where the list, the toasts and the suggestions follow.

#include <exception>
#include <future>
#include <memory>

#include "core/error.h"
#include "format/contact_export.h"
#include "format/contact_file.h"
#include "platform/mail_files.h"
#include "platform/open_dialog.h"
#include "platform/save_dialog.h"
#include "platform/ui_thread.h"
#include "ui/wide_text.h"
#include "windows/book/book_window.h"

namespace kivo {

namespace {

std::u16string numberText(size_t n) {
    return toWide(std::to_string(n));
}

}  // namespace

std::u16string importSummary(size_t parsed, const ImportCounts& counts) {
    const size_t added = size_t(std::max(0, counts.added));
    const size_t updated = size_t(std::max(0, counts.updated));
    std::u16string text = u"Imported " + numberText(added) + u" new";
    if (updated != 0) text += u", updated " + numberText(updated);
    if (added + updated < parsed) text += u" (" + numberText(parsed - added - updated) + u" already there)";
    return text;
}

void BookWindow::exportContacts() {
    if (busy()) return;
    // The export takes what is stored; a form that fails its checks stays as it is.
    if (dirty) saveContact(true);
    if (contacts.empty()) {
        toast(u"The address book is empty", false);
        return;
    }
    SaveDialogRequest request;
    request.title = "Export contacts";
    request.suggestedName = "contacts.vcf";
    request.defaultExtension = "vcf";
    request.filters = {{"vCard (*.vcf)", {"*.vcf"}}, {"CSV for Excel / Outlook (*.csv)", {"*.csv"}}};
    const SaveDialogAnswer answer = chooseSaveFileAndType(hwnd, request);
    if (answer.path.empty() || !hwnd) return;
    exportTo(answer.path, exportsCsv(answer.path, answer.filter == 1));
}

void BookWindow::exportTo(const std::string& path, bool csv) {
    if (busy()) return;
    progress = u"Exporting " + numberText(contacts.size()) + u" contacts\u2026";
    invalidate();
    const WindowHandle window = hwnd;
    transfers.start([this, window, path, csv, list = contacts](const std::atomic<bool>&) {
        const bool written = writeFileBytes(path, contactExportText(list, csv));
        const size_t n = list.size();
        postToUi(window, [this, written, n] {
            progress.clear();
            if (written)
                toast(u"Exported " + numberText(n) + u" contacts", false);
            else
                toast(u"Couldn't write the file", true);
        });
    });
}

void BookWindow::importContacts() {
    if (busy()) return;
    OpenDialogRequest request;
    request.title = "Import contacts (vCard or CSV from Gmail, Outlook, AOL, Yahoo, iCloud\u2026)";
    request.filters = {{"Contacts (*.vcf;*.csv)", {"*.vcf", "*.vcard", "*.csv", "*.VCF", "*.CSV"}},
                       {"All files (*.*)", {"*"}}};
    const std::vector<std::string> paths = chooseOpenFiles(hwnd, request);
    if (paths.empty() || !hwnd) return;
    importFrom(paths.front());
}

void BookWindow::importFrom(const std::string& path) {
    if (busy()) return;
    progress = u"Reading contacts\u2026";
    invalidate();
    const WindowHandle window = hwnd;
    // One thread reads the file and merges it into the store, so the contacts read never travel; between
    // the two it waits for the UI thread, which looks at what was read and saves an edited form first.
    importAnswer = std::make_shared<BookImportAnswer>();
    std::shared_future<bool> goOn = importAnswer->promise.get_future().share();
    transfers.start([this, window, path, answer = importAnswer, goOn](const std::atomic<bool>&) {
        BookImportRead read;
        std::vector<Contact> list;
        try {
            list = readContactFile(path).contacts;
        } catch (const std::exception& e) {
            read.error = e.what();
        }
        read.parsed = list.size();
        postToUi(window, [this, read = std::move(read), answer] {
            try {
                answer->give(importRead(read));
            } catch (...) {
                answer->give(false);  // the thread is never left waiting
                throw;
            }
        });
        if (!goOn.get()) return;
        BookImportDone done;
        done.parsed = list.size();
        try {
            // The store hands back the book it finished with, and its keys are made here, so that the UI
            // thread only swaps the list in.
            done.counts = db.importContacts(list, &done.book);
            done.keys = bookSearchKeys(done.book);
        } catch (const std::exception& e) {
            done.error = e.what();
        }
        postToUi(window, [this, done = std::move(done)]() mutable { importStored(std::move(done)); });
    });
}

bool BookWindow::importRead(const BookImportRead& read) {
    if (!read.error.empty() || read.parsed == 0) {
        progress.clear();
        toast(read.error.empty() ? u"No contacts found in that file" : toWide(read.error), true);
        return false;
    }
    // A form that fails its checks keeps its edits; the import goes on.
    if (dirty) saveContact(true);
    progress = u"Importing " + numberText(read.parsed) + u" contacts\u2026";
    invalidate();
    return true;
}

void BookWindow::importStored(BookImportDone done) {
    progress.clear();
    if (!done.error.empty()) {
        // The store took nothing of the file.
        toast(u"Import failed: " + toWide(done.error), true);
        return;
    }
    try {
        owner->contactsChanged();
        // Edits that failed their checks stay in the form.
        showContacts(std::move(done.book), std::move(done.keys), dirty ? 0 : selectedId);
        if (selectedId == 0 && !isNew && !contacts.empty()) selectContact(contacts.front().id);
        toast(importSummary(done.parsed, done.counts), false);
    } catch (const std::exception& e) {
        toast(u"Import failed: " + toWide(e.what()), true);
    }
}

}  // namespace kivo

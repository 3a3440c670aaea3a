// The address book's import and export through the window: the merge and its summary, the same file or
// our own export imported again, a store failure part-way, a window closed during an import, refused files,
// files as other programs export them, and the exported bytes as Python's csv module and vobject read them.

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "core/json.h"
#include "format/contact_export.h"
#include "format/contact_file.h"
#include "format/vcard.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/windows/book/book_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using testing::ElementsAre;

class BookTransferTest : public test::BookTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Canvas::loadBuiltinFonts()); }

    // Imports the file through the window and returns the toast it ends with.
    std::u16string import(BookWindow& w, const std::string& path) {
        w.importFrom(path);
        EXPECT_TRUE(w.busy());
        EXPECT_TRUE(settle(w));
        return w.toastText;
    }
    std::u16string importText(BookWindow& w, const std::string& text) {
        return import(w, dir.write("in" + std::to_string(++files) + ".txt", text));
    }
    std::u16string exportFile(BookWindow& w, const std::string& path, bool csv) {
        w.exportTo(path, csv);
        EXPECT_TRUE(settle(w));
        return w.toastText;
    }
    // Each stored contact as "name | email | other | phone | company | notes".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const Contact& c : store->contacts())
            out.push_back(c.name + " | " + c.email + " | " + c.otherEmails + " | " + c.phone + " | " +
                          c.company + " | " + c.notes);
        return out;
    }
    Json python(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/python3", KIVO_FIXTURES "/contacts/read_contacts.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProgramResult r = test::runProgram(argv, 60000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return Json::parse(r.output);
    }
    int files = 0;
};

// Matched by an address, or by the name when the incoming contact has no address; empty fields filled,
// new addresses added; the rest counted as already there.
TEST_F(BookTransferTest, MergesByAddressOrNameAndSaysWhatCameIn) {
    add("Ann", "ann@example.org", "", "", "Acme");
    add("Bob", "");
    BookWindow& w = open();
    const int changesBefore = host->changes;
    const std::string file =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Other\r\nEMAIL:ANN@example.org\r\nEMAIL:ann@home.example\r\n"
        "TEL:555\r\nORG:Other Inc\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:bob\r\nORG:Bobco\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cara\r\nEMAIL:cara@example.org\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cara Again\r\nEMAIL:CARA@example.org\r\nNOTE:second "
        "copy\r\nEND:VCARD\r\n";
    EXPECT_EQ(importText(w, file), u"Imported 1 new, updated 3 (1 already there)");
    EXPECT_THAT(rows(),
                ElementsAre("Ann | ann@example.org | ann@home.example | 555 | Acme | ",
                            "Bob |  |  |  | Bobco | ", "Cara | cara@example.org |  |  |  | second copy"));
    EXPECT_EQ(host->changes, changesBefore + 1);
    EXPECT_EQ(w.contacts.size(), 3u);  // the list follows
    // The same file again adds nothing and updates nothing.
    EXPECT_EQ(importText(w, file), u"Imported 0 new (5 already there)");
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(BookTransferTest, OurOwnExportImportsAsAlreadyThere) {
    add("Ann Smith", "ann@example.org", "ann@home.example, a.smith@work.example", "+1 555 0100",
        "=Acme, \"Ltd\"", "Line one\r\nLine two, with comma");
    add("", "solo@example.org");
    add("Bob", "", "", "-12");
    add("Zoë", "zoe@example.org", "", "@home", "", "\ttabbed");
    BookWindow& w = open();
    const std::vector<std::string> before = rows();
    const std::string table = dir.file("book.csv");
    EXPECT_EQ(exportFile(w, table, true), u"Exported 4 contacts");
    EXPECT_EQ(import(w, table), u"Imported 0 new (4 already there)");
    EXPECT_EQ(rows(), before);
    // A card must name someone: the contact without a name goes out named by its address and comes back so
    // named. Nothing is added and every other contact stays as it was.
    const std::string cards = dir.file("book.vcf");
    EXPECT_EQ(exportFile(w, cards, false), u"Exported 4 contacts");
    EXPECT_EQ(import(w, cards), u"Imported 0 new, updated 1 (3 already there)");
    std::vector<std::string> named = before;
    named[2] = "solo@example.org | solo@example.org |  |  |  | ";
    EXPECT_EQ(rows(), named);
    EXPECT_EQ(import(w, cards), u"Imported 0 new (4 already there)");
}

TEST_F(BookTransferTest, AStoreFailurePartWayTakesNothingOfTheFile) {
    add("Known", "known@example.org");
    BookWindow& w = open();
    const std::vector<std::string> before = rows();
    raw->exec(
        "CREATE TRIGGER poison BEFORE INSERT ON contacts WHEN NEW.name='Poison' "
        "BEGIN SELECT RAISE(ABORT,'poisoned'); END");
    EXPECT_EQ(importText(w,
                         "Name,E-mail Address,Phone\nKnown,KNOWN@example.org,123\nNew,new@example.org,\n"
                         "Poison,poison@example.org,\n"),
              u"Import failed: DB error: poisoned");
    EXPECT_TRUE(w.toastWarning);
    EXPECT_EQ(rows(), before);
    raw->exec("DROP TRIGGER poison");
    EXPECT_EQ(importText(w, "Name,E-mail Address\nNew,new@example.org\n"), u"Imported 1 new");
}

// The store takes a file only once the window has seen what was read: a window that goes first ends the
// import, whether the file was still being read or already waiting for it.
TEST_F(BookTransferTest, AWindowClosedBeforeItSawTheFileTakesNothingOfIt) {
    const std::string file = dir.write("in.csv", "Name,E-mail Address\nAnn,ann@example.org\n");
    for (int waitMs : {0, 50}) {
        SCOPED_TRACE(waitMs);
        BookWindow& w = open();
        w.importFrom(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        windows.clear();  // joins the import's thread
        pumpUi(20);
        EXPECT_TRUE(store->contacts().empty());
    }
}

TEST_F(BookTransferTest, RefusesFilesItCannotTakeWhole) {
    BookWindow& w = open();
    // A file over the limit is refused, never cut.
    const std::string large = dir.file("large.csv");
    {
        const std::string head = "Name,E-mail Address\nAnn,ann@example.org\n";
        int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
        ASSERT_EQ(::ftruncate(fd, off_t(kContactFileLimit) + 1), 0);
        ::close(fd);
    }
    struct {
        std::string path;
        std::u16string toast;
    } cases[] = {
        {large, u"That file is larger than 64 MB, so nothing was imported"},
        {dir.file("missing.vcf"), u"Couldn't open that file"},
        {dir.write("empty.vcf", ""), u"No contacts found in that file"},
        {dir.write("header.csv", "Name,E-mail Address\n"), u"No contacts found in that file"},
        {dir.write("cut.vcf", "BEGIN:VCARD\r\nFN:Cut\r\n"), u"No contacts found in that file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(import(w, c.path), c.toast);
        EXPECT_TRUE(w.toastWarning);
    }
    EXPECT_TRUE(store->contacts().empty());
}

TEST_F(BookTransferTest, AnImportSavesAnEditThatPassesAndKeepsOneThatDoesNot) {
    add("Ann", "ann@example.org");
    BookWindow& w = open();
    w.focusField(&w.phoneField);
    type(w, u"42");
    EXPECT_EQ(importText(w, "Name,E-mail Address\nBob,bob@example.org\n"), u"Imported 1 new");
    EXPECT_THAT(rows(),
                ElementsAre("Ann | ann@example.org |  | 42 |  | ", "Bob | bob@example.org |  |  |  | "));
    w.emailField.setText(u"not an address");
    w.dirty = true;
    EXPECT_EQ(importText(w, "Name,E-mail Address\nCy,cy@example.org\n"), u"Imported 1 new");
    EXPECT_EQ(w.emailField.text, u"not an address");
    EXPECT_TRUE(w.dirty);
    EXPECT_EQ(w.contacts.size(), 3u);
}

// Files as other programs write them: vCard 2.1 and 3.0, tables in the column layouts of common mail
// programs and web mail, UTF-8 with and without its mark, UTF-16 of both byte orders, Windows-1252.
TEST_F(BookTransferTest, ImportsFilesOtherProgramsExport) {
    struct {
        const char* file;
        std::vector<std::string> rows;
    } cases[] = {
        {"vcard30.vcf",
         {"Dr. Chidi Okafor | chidi@example.ng | c.okafor@clinic.example | +234 803 555 0199 | Okafor "
          "Clinic, Ltd. | "
          "Allergic to cats\nPrefers calls after 10:00",
          "Only A. Phone |  |  | +1 555 0100 |  | ", "中村 由紀 | yuki.nakamura@example.jp |  |  |  | "}},
        {"vcard21.vcf", {}},
        {"outlook.csv", {}},
        {"google.csv", {}},
        {"utf8_no_bom.csv",
         {"Rosa Díaz | rosa.diaz@example.es | rosa@home.example | +34 600 123 456 | Díaz & Hijos, S.L. | "
          "Llamar por la "
          "tarde",
          "Émile Zola | emile@example.fr |  |  |  | "}},
        {"utf16le.txt",
         {"Chloé Durand | chloe@example.fr |  |  |  | Likes 𝔄 and 😀",
          "Ivan Petrov | ivan@example.ru |  |  |  | "}},
        {"utf16be.csv",
         {"Chloé Durand | chloe@example.fr |  |  |  | Likes 𝔄 and 😀",
          "Ivan Petrov | ivan@example.ru |  |  |  | "}},
        {"windows1252.csv",
         {"Berg, Anna | anna@example.se |  |  |  | ",
          "Jürgen Groß | juergen@example.de |  | +49 30 1234567 | "
          "Müller & Söhne | Costs 50 € “net”"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        windows.clear();
        raw->exec("DELETE FROM contacts");
        BookWindow& w = open();
        const std::string path = std::string(KIVO_FIXTURES "/contacts/") + c.file;
        const std::u16string toast = import(w, path);
        EXPECT_EQ(toast.rfind(u"Imported ", 0), 0u) << toUtf8(toast);
        EXPECT_FALSE(w.toastWarning);
        EXPECT_FALSE(store->contacts().empty());
        if (!c.rows.empty()) {
            EXPECT_EQ(rows(), c.rows);
        }
        // Every contact of the file is there; a second import takes nothing new.
        EXPECT_EQ(import(w, path).rfind(u"Imported 0 new (", 0), 0u);
    }
}

TEST_F(BookTransferTest, TheCsvExportIsTheTableSpreadsheetsOpenSafely) {
    add("Ann Smith", "ann@example.org", "ann@home.example", "+1 555 0100", "=HYPERLINK(\"x\")",
        "Line one\nLine \"two\"");
    add("", "solo@example.org", "", "-5,5");
    BookWindow& w = open();
    w.searchField.setText(u"solo");  // a search hides rows; the export takes them all
    w.onFieldChanged(&w.searchField);
    const std::string path = dir.file("book.csv");
    EXPECT_EQ(exportFile(w, path, true), u"Exported 2 contacts");
    EXPECT_FALSE(w.toastWarning);
    const std::string bytes = test::readFile(path);
    EXPECT_EQ(
        bytes,
        "\xEF\xBB\xBFName,E-mail Address,Other E-mail Addresses,Phone,Company,Notes\r\n"
        "Ann Smith,ann@example.org,ann@home.example,'+1 555 0100,\"'=HYPERLINK(\"\"x\"\")\",\"Line one\nLine "
        "\"\"two\"\"\"\r\n"
        ",solo@example.org,,\"'-5,5\",,\r\n");
    // Python's csv module reads the same cells back.
    const std::string plain = dir.write("plain.csv", bytes.substr(3));
    Json table = python({"csv", ",", plain});
    ASSERT_EQ(table.size(), 3u);
    std::vector<std::string> ann;
    for (const Json& cell : table.at(1).items()) ann.push_back(cell.asString());
    EXPECT_THAT(ann, ElementsAre("Ann Smith", "ann@example.org", "ann@home.example", "'+1 555 0100",
                                 "'=HYPERLINK(\"x\")", "Line one\nLine \"two\""));
}

TEST_F(BookTransferTest, TheVcardExportIsTheWritersTextAndVobjectReadsIt) {
    add("Ann Smith", "ann@example.org", "ann@home.example", "+1 555 0100", "Acme; Labs", "Two\nlines");
    add("", "solo@example.org");
    BookWindow& w = open();
    const std::string path = dir.file("book.vcf");
    EXPECT_EQ(exportFile(w, path, false), u"Exported 2 contacts");
    EXPECT_EQ(test::readFile(path), writeVcards(store->contacts()));
    Json cards = python({"vcard", path});
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards.at(0).get("fn").asString(), "Ann Smith");
    std::vector<std::string> emails;
    for (const Json& e : cards.at(0).get("emails").items()) emails.push_back(e.asString());
    EXPECT_THAT(emails, ElementsAre("ann@example.org", "ann@home.example"));
    EXPECT_EQ(cards.at(0).get("note").asString(), "Two\nlines");
    EXPECT_EQ(cards.at(1).get("fn").asString(), "solo@example.org");
}

// The dialogs: the file types offered, the type chosen or the name's extension deciding the format, a
// cancelled dialog, an empty book and a file that can't be written.
TEST_F(BookTransferTest, TheDialogsChooseTheFileAndItsFormat) {
    BookWindow& w = open();
    w.exportContacts();
    EXPECT_EQ(w.toastText, u"The address book is empty");
    EXPECT_TRUE(saveAsked.empty());

    add("Ann", "ann@example.org");
    w.loadContacts(0);
    struct {
        SaveDialogAnswer answer;
        bool csv;
    } cases[] = {
        {{dir.file("a.vcf"), 0}, false},
        {{dir.file("b.CSV"), 0}, true},
        {{dir.file("c.txt"), 1}, true},
        {{dir.file("d.csvx"), 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.path);
        saveAnswer = c.answer;
        w.exportContacts();
        EXPECT_TRUE(settle(w));
        EXPECT_EQ(w.toastText, u"Exported 1 contacts");
        EXPECT_EQ(test::readFile(c.answer.path).rfind(c.csv ? "\xEF\xBB\xBFName," : "BEGIN:VCARD", 0), 0u);
    }
    ASSERT_FALSE(saveAsked.empty());
    EXPECT_EQ(saveAsked[0].title, "Export contacts");
    EXPECT_EQ(saveAsked[0].suggestedName, "contacts.vcf");
    ASSERT_EQ(saveAsked[0].filters.size(), 2u);
    EXPECT_EQ(saveAsked[0].filters[0].name, "vCard (*.vcf)");
    EXPECT_EQ(saveAsked[0].filters[1].name, "CSV for Excel / Outlook (*.csv)");

    w.toastText.clear();
    saveAnswer = {};
    w.exportContacts();  // cancelled: no message
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(w.toastText, u"");
    saveAnswer = {dir.file("no/such/folder/book.vcf"), 0};
    w.exportContacts();
    EXPECT_TRUE(settle(w));
    EXPECT_EQ(w.toastText, u"Couldn't write the file");
    EXPECT_TRUE(w.toastWarning);

    openAnswer = "";
    w.importContacts();  // cancelled
    EXPECT_FALSE(w.busy());
    openAnswer = dir.write("more.csv", "Name,E-mail Address\nBob,bob@example.org\n");
    w.importContacts();
    EXPECT_TRUE(settle(w));
    EXPECT_EQ(w.toastText, u"Imported 1 new");
    ASSERT_EQ(openAsked.size(), 2u);
    EXPECT_EQ(openAsked[0].title,
              "Import contacts (vCard or CSV from Gmail, Outlook, AOL, Yahoo, iCloud\u2026)");
    ASSERT_EQ(openAsked[0].filters.size(), 2u);
    EXPECT_EQ(openAsked[0].filters[0].name, "Contacts (*.vcf;*.csv)");
    EXPECT_EQ(openAsked[0].filters[1].name, "All files (*.*)");
}

TEST(ImportSummary, SaysWhatCameInWhatChangedAndWhatWasThere) {
    struct {
        size_t parsed;
        ImportCounts counts;
        std::u16string text;
    } cases[] = {
        {3, {3, 0}, u"Imported 3 new"},
        {3, {1, 2}, u"Imported 1 new, updated 2"},
        {5, {1, 2}, u"Imported 1 new, updated 2 (2 already there)"},
        {4, {0, 0}, u"Imported 0 new (4 already there)"},
    };
    for (const auto& c : cases) EXPECT_EQ(importSummary(c.parsed, c.counts), c.text);
}

}  // namespace
}  // namespace kivo

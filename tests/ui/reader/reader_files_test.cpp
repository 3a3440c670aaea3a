// Attachments and saved messages: the names and types that may be opened, the private temporary copies,
// links planted at a target, "Save as" and .eml files byte for byte, and the start-up sweep.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "core/safe_file_name.h"
#include "platform/known_folders.h"
#include "platform/mail_files.h"
#include "platform/save_dialog.h"
#include "platform/url_launcher.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/reader/reader_fixture.h"
#include "ui/reader/reader_files.h"

namespace kivo {
namespace {

using test::messageFrom;
using test::plainMail;
using test::ReaderFixture;

// Temporary copies go to a runtime folder of the test's own; opened files and save dialogs are recorded.
struct FilesFixture : ReaderFixture {
    // As a member it outlives the destructor's body, so the environment variable is put back
    // before the folder is removed.
    test::TempDir runtime{"kivo-runtime"};
    // Empty stands for a variable that was not set, and the destructor then unsets it.
    std::string oldRuntime;
    std::vector<std::string> opened;
    // An empty answer plays the part of a cancelled dialog.
    std::string answer;  // the save dialog's answer
    std::vector<SaveDialogRequest> asked;
    // The environment is changed before a test shows its first message, so temporary copies land
    // under the test's own runtime folder.
    FilesFixture() {
        if (const char* r = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = r;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setUrlLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        setSaveFileChooser([this](const SaveDialogRequest& r) {
            asked.push_back(r);
            return answer;
        });
    }
    // Both hooks capture this object and must be taken out before it goes; the variable is
    // restored so that later tests do not inherit a deleted folder.
    ~FilesFixture() {
        setUrlLauncher({});
        setSaveFileChooser({});
        if (oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
    std::string folder() const { return runtime.file("Kivo"); }
};

// The name is inserted as it stands into an RFC 5987 style parameter, so callers must
// percent-encode anything outside plain ASCII. The bytes are encoded as one long base64 line.
std::string attachmentMail(const std::string& name, const std::string& bytes) {
    std::string b64;
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and read out as four groups of six. "MZ" gives
        // 0x4D5A00, so the indexes are 19, 21 and 40 and the text is "TVo=". The casts matter:
        // where char is signed, a byte such as 0xff would otherwise spread ones over the upper
        // bits.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        b64 += k[v >> 18];
        b64 += k[(v >> 12) & 63];
        b64 += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        b64 += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return plainMail(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n",
        "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b\r\nContent-Type: "
        "application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename*=UTF-8''" +
            name + "\r\n\r\n" + b64 + "\r\n--b--\r\n");
}

// The length is given because the literal contains a zero byte, where the plain constructor would
// stop after nine characters. The zero and the 0xff reveal any handling of the content as text.
const std::string kBytes = std::string("%PDF-1.4\n\0\x01\xff binary", 19);

// Looks at the entry itself and not at what a link points to. Zero also means that nothing is
// there, which the sweep test uses to see that a link is gone.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Not every file system stores user attributes, so this tries one on a throwaway file. Tests check
// a file's recorded origin only where this succeeds; the folder must exist already.
bool keepsOrigins(const std::string& folder) {
    std::string probe = folder + "/probe";
    int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    bool ok = fd >= 0 && fsetxattr(fd, "user.xdg.origin.url", "x", 1, 0) == 0;
    if (fd >= 0) ::close(fd);
    unlink(probe.c_str());
    return ok;
}

TEST(ReaderFiles, OnlyHarmlessTypesOpen) {
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {
        {"report.PDF", true},  {"photo.jpeg", true}, {"invite.ics", true},  {"archive.tar.gz", false},
        {"setup.exe", false},  {"README", false},    {"macro.docm", false}, {"run.desktop", false},
        {"x.AppImage", false}, {"page.html", false}, {"notes.txt", true},   {"script.sh", false},
    };
    // The decision rests on the name alone: upper case makes no difference, and a name without an
    // extension is refused.
    for (const Case& c : cases) EXPECT_EQ(openableName(c.name), c.opens) << c.name;
}

// An invitation's own calendar alternative is shown as its card, not listed: a request lists only the file
// its sender attached, a reply that attaches nothing lists nothing.
TEST(ReaderFiles, AnInvitationsCalendarIsNoAttachment) {
    struct {
        const char* fixture;
        std::vector<std::u16string> chips;
        const char16_t* tag;  // the count beside the subject; null for none
    } cases[] = {
        {"invitation.eml", {u"Open or save invite.ics"}, u"1 attachment"},
        {"invitation_reply.eml", {}, nullptr},
    };
    for (const auto& c : cases) {
        ReaderFixture f;
        std::vector<DrawnMark> marks;
        f.w.canvas.recordMarks(&marks);
        f.show(messageFrom(test::readFile(std::string(KIVO_FIXTURES) + "/mime/" + c.fixture)));
        // Recording must stop before `marks` goes out of scope, since the canvas belongs to `f`,
        // which is destroyed after it.
        f.w.canvas.recordMarks(nullptr);
        // Shows that the calendar part was understood in both mails, so an empty list of chips
        // cannot come from an invitation that failed to parse.
        EXPECT_FALSE(f.w.state.message->invitation.empty()) << c.fixture;
        std::vector<std::u16string> chips;
        for (const HotRect& h : f.w.hots)
            if (h.kind == ReaderHot::attachment) chips.push_back(h.tooltip);
        EXPECT_EQ(chips, c.chips) << c.fixture;
        // `tagged` looks for the exact text and `counted` for any count at all, so the reply must
        // not show even a "0 attachments".
        bool tagged = false, counted = false;
        for (const DrawnMark& m : marks) {
            tagged = tagged || (c.tag && m.text == c.tag);
            counted = counted || m.text.find(u" attachment") != std::u16string::npos;
        }
        EXPECT_EQ(tagged, c.tag != nullptr) << c.fixture;
        EXPECT_EQ(counted, c.tag != nullptr) << c.fixture;
    }
}

TEST(ReaderFiles, OpeningWritesAPrivateCopyAndHandsItOn) {
    FilesFixture f;
    f.show(messageFrom(attachmentMail("report.PDF", kBytes)));
    ASSERT_EQ(f.w.state.message->attachments.size(), 1u);
    f.clickHot(ReaderHot::attachment);
    EXPECT_EQ(f.menu(), (std::vector<std::u16string>{u"report.PDF", u"Open", u"Save as\u2026"}));
    f.choose(u"Open");
    std::string copy = f.folder() + "/report.PDF";
    ASSERT_EQ(f.opened, std::vector<std::string>{fileUrl(copy)});
    EXPECT_EQ(test::readFile(copy), kBytes);
    // The folder is closed to other users and so is the file, so neither the names nor the
    // contents of opened attachments can be read from another account.
    EXPECT_EQ(modeOf(f.folder()), 0700u);
    EXPECT_EQ(modeOf(copy), 0600u);
    if (keepsOrigins(f.folder())) {
        // The origin recorded with the copy is a mid: URL, which names the message by its
        // Message-ID.
        EXPECT_EQ(fileOrigin(copy), "mid:m1@example.org");
    }
    EXPECT_TRUE(f.w.toastText.empty());
}

TEST(ReaderFiles, DangerousOrDisguisedTypesAreRefused) {
    FilesFixture f;
    // The right-to-left override would show "invoice_exe.pdf"; without it the real extension shows.
    for (std::string name : {"invoice_%E2%80%AEfdp.exe", "setup.exe", "noextension", "x.docm"}) {
        f.show(messageFrom(attachmentMail(name, "MZ")));
        std::string safe = safeFileName(f.w.state.message->attachments[0].name);
        // Called directly and not through the menu, so the refusal has to come from this function
        // itself. The 7 is the id of the message the fixture shows; 8 is used elsewhere for a
        // message that is not shown.
        openAttachment(f.w, f.w.state, f.w.state.message->attachments[0], 7);
        EXPECT_EQ(f.w.toastText,
                  u"\"" + toWide(safe) +
                      u"\" isn't opened directly (it could run a program). Use \"Save as\u2026\" if "
                      u"you trust it.")
            << name;
        EXPECT_TRUE(f.w.toastWarning);
        EXPECT_EQ(access((f.folder() + "/" + safe).c_str(), F_OK), -1) << "nothing written for " << name;
    }
    EXPECT_TRUE(f.opened.empty());
    // What the desktop would take for a program, whatever the name, is never handed on.
    test::TempDir dir;
    // This check reads the content and ignores what the name promises: "run" has no extension at
    // all and is caught by its first line.
    EXPECT_TRUE(
        hasDangerousContent(dir.write("start.desktop", "[Desktop Entry]\nType=Application\nExec=id\n")));
    EXPECT_TRUE(hasDangerousContent(dir.write("run", "#!/bin/sh\nid\n")));
    EXPECT_FALSE(hasDangerousContent(dir.write("notes.txt", "Shopping list\n")));
    EXPECT_FALSE(hasDangerousContent(dir.write("report.pdf", kBytes)));
}

TEST(ReaderFiles, ALinkOrPipePlantedAtTheTargetIsNotFollowed) {
    FilesFixture f;
    test::TempDir outside;
    std::string victim = outside.write("victim.txt", "keep me");
    f.show(messageFrom(attachmentMail("report.pdf", kBytes)));
    // The folder has to be there before the link can be planted in it, so the later open finds the
    // target name already taken.
    ASSERT_TRUE(makePrivateFolder(f.folder()));
    ASSERT_EQ(symlink(victim.c_str(), (f.folder() + "/report.pdf").c_str()), 0);
    openAttachment(f.w, f.w.state, f.w.state.message->attachments[0], 7);
    EXPECT_EQ(f.w.toastText, u"Couldn't write a temporary copy");
    // The old content proves that the write did not go through the link to the file behind it.
    EXPECT_EQ(test::readFile(victim), "keep me");
    EXPECT_TRUE(f.opened.empty());
    // A pipe would make a plain open wait for a reader for ever.
    std::string pipe = outside.file("pipe.pdf");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Nobody reads from the pipe, so the write has to give up at once; if it waited, the test
    // would hang here.
    EXPECT_FALSE(writeFileBytes(pipe, "x"));
}

TEST(ReaderFiles, AGoneMessageCannotBeRead) {
    FilesFixture f;
    f.show(messageFrom(attachmentMail("report.pdf", kBytes)));
    // A copy, so that its path can be changed below without touching the message on display.
    Attachment a = f.w.state.message->attachments[0];
    openAttachment(f.w, f.w.state, a, 8);  // the menu was for another message
    EXPECT_EQ(f.w.toastText, u"Couldn't read the attachment");
    // The id is right this time but the message has no such part, so the failure comes from
    // looking up the part.
    a.path = "9";
    saveAttachment(f.w, f.w.state, a, 7);
    EXPECT_EQ(f.w.toastText, u"Couldn't read the attachment");
}

TEST(ReaderFiles, SavedAttachmentsAndMessagesAreTheSourceBytes) {
    FilesFixture f;
    test::TempDir target;
    // The text after the closing boundary and the byte 0xe9, which is not valid UTF-8 here, would
    // be lost or changed if the message were rebuilt from its parsed form instead of being saved
    // as received.
    std::string raw = attachmentMail("report.pdf", kBytes) + "\r\ntrailing \xe9 bytes\r\n";
    f.show(messageFrom(raw));
    // The chosen name differs from the suggested one, so the test can tell that the file goes
    // where the user said while the toast still names the attachment.
    f.answer = target.file("chosen name.bin");
    saveAttachment(f.w, f.w.state, f.w.state.message->attachments[0], 7);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].suggestedName, "report.pdf");
    EXPECT_EQ(f.asked[0].title, "Save");
    // The dialog starts in the user's downloads, not in the program's working folder.
    EXPECT_EQ(f.asked[0].folder, userDownloadFolder());
    EXPECT_FALSE(f.asked[0].folder.empty());
    EXPECT_EQ(test::readFile(f.answer), kBytes);
    EXPECT_EQ(modeOf(f.answer), 0600u);
    EXPECT_EQ(f.w.toastText, u"Saved report.pdf");
    EXPECT_FALSE(f.w.toastWarning);
    if (keepsOrigins(target.path())) {
        EXPECT_EQ(fileOrigin(f.answer), "mid:m1@example.org");
    }

    f.answer = target.file("message.eml");
    f.clickHot(ReaderHot::more);
    f.choose(u"Save as .eml\u2026");
    EXPECT_EQ(f.asked.back().suggestedName, "Hello.eml");
    EXPECT_EQ(f.asked.back().pattern, "*.eml");
    EXPECT_EQ(f.asked.back().defaultExtension, "eml");
    EXPECT_EQ(f.asked.back().title, "Save");
    EXPECT_EQ(test::readFile(f.answer), raw);
    EXPECT_EQ(f.w.toastText, u"Saved");
    if (keepsOrigins(target.path())) {
        EXPECT_EQ(fileOrigin(f.answer), "mid:m1@example.org");
    }

    // Cancelled: nothing. Another message shown meanwhile: nothing either.
    f.answer.clear();
    // The earlier "Saved" has to be wiped, or the check that a cancelled save stays silent could
    // not work.
    f.w.toastText.clear();
    saveEml(f.w, f.w.state, 7);
    EXPECT_TRUE(f.w.toastText.empty());
    size_t asked = f.asked.size();
    saveEml(f.w, f.w.state, 8);
    // For a message no longer shown the dialog is not even opened, so the number of recorded
    // requests stays the same.
    EXPECT_EQ(f.asked.size(), asked);

    // The dialog's answer is still empty here, so the next two saves end as cancelled and only the
    // suggested name counts: "message.eml" without a subject, and the extension added even to a
    // subject that already ends in it.
    f.show(messageFrom("From: a@example.org\r\n\r\nno subject\r\n"));
    saveEml(f.w, f.w.state, 7);
    EXPECT_EQ(f.asked.back().suggestedName, "message.eml");
    f.show(messageFrom("Subject: Report.eml\r\n\r\nx\r\n"));
    saveEml(f.w, f.w.state, 7);
    EXPECT_EQ(f.asked.back().suggestedName, "Report.eml.eml");
    // A failed write says so.
    f.answer = target.file("no/such/folder/x.eml");
    saveEml(f.w, f.w.state, 7);
    EXPECT_EQ(f.w.toastText, u"Couldn't save the file");
}

TEST(ReaderFiles, TheSweepRemovesDayOldCopiesOnly) {
    test::TempDir folder;
    test::TempDir outside;
    std::string target = outside.write("target.txt", "kept");
    int64_t now = std::time(nullptr);
    // Makes an entry of a given age and returns its path. The times are set last because writing
    // would renew them, and on the link itself, because following it would age the target instead.
    auto aged = [&](const std::string& name, int64_t secondsAgo, bool link = false) {
        std::string path = folder.file(name);
        if (link)
            EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        else
            folder.write(name, "x");
        timespec times[2] = {{now - secondsAgo, 0}, {now - secondsAgo, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        return path;
    };
    // 25 and 23 hours lie on either side of the one-day limit. The negative age below puts a file
    // an hour into the future, and it must be kept.
    std::string old = aged("old.pdf", 25 * 3600);
    std::string recent = aged("recent.pdf", 23 * 3600);
    std::string future = aged("future.pdf", -3600);
    std::string oldLink = aged("old-link.pdf", 25 * 3600, true);
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0700), 0);
    std::string inner = folder.write("sub/inner.pdf", "x");
    // 90000 seconds are 25 hours, so both the folder and the file in it are old enough by age
    // alone. The folder's time is set after the file was created, since creating the file renews
    // it.
    timespec times[2] = {{now - 90000, 0}, {now - 90000, 0}};
    utimensat(AT_FDCWD, inner.c_str(), times, 0);
    utimensat(AT_FDCWD, folder.file("sub").c_str(), times, 0);

    // The two removed are old.pdf and the old link. The same `now` is used for ageing and
    // sweeping, so the ages are exact however long the test takes.
    EXPECT_EQ(cleanTempFiles(folder.path().string(), now), 2);
    EXPECT_EQ(access(old.c_str(), F_OK), -1);
    EXPECT_EQ(access(recent.c_str(), F_OK), 0);
    EXPECT_EQ(access(future.c_str(), F_OK), 0);
    EXPECT_EQ(modeOf(oldLink), 0u);             // the link went
    EXPECT_EQ(test::readFile(target), "kept");  // not what it pointed to
    // The sweep leaves subfolders alone, even when everything in them is past the limit.
    EXPECT_EQ(access(inner.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kivo

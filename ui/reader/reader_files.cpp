/*
 * Opens and saves the attachments of the message a reader shows, and saves the message itself. The
 * menu hands its choice to openAttachment or saveAttachment, which read the bytes only while the
 * reader still shows the same message. Opening checks the name, writes a temporary copy, checks
 * its content and then passes it to the desktop; saving asks for a path instead. Each file is
 * written together with the message's origin, and failures are told in a toast.
 */
#include "ui/reader/reader_files.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/percent_encoding.h"
#include "core/safe_file_name.h"
#include "core/utf8.h"
#include "platform/mail_files.h"
#include "platform/save_dialog.h"
#include "platform/url_launcher.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Entries need the dot and small letters, as openableName compares them with a lowered extension.
constexpr std::string_view kOpenable[] = {
    ".pdf",  ".txt",  ".csv", ".log", ".rtf",  ".md",  ".doc",  ".docx", ".xls", ".xlsx", ".ppt",
    ".pptx", ".odt",  ".ods", ".odp", ".png",  ".jpg", ".jpeg", ".gif",  ".bmp", ".webp", ".tif",
    ".tiff", ".heic", ".ico", ".mp3", ".wav",  ".m4a", ".aac",  ".flac", ".ogg", ".mp4",  ".mov",
    ".m4v",  ".avi",  ".wmv", ".mkv", ".webm", ".zip", ".eml",  ".ics",  ".vcf",
};

// The attachment's bytes from the message the reader shows, when it still shows message `uid`.
bool readAttachment(ReaderState& r, const Attachment& a, uint64_t uid, std::string& bytes) {
    // The reader may have moved on since the menu was opened, and the attachment's path means
    // something only within its own message.
    if (!r.message || r.message->uid != uid) return false;
    try {
        bytes = attachmentData(*r.message, a.path);
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

bool openableName(const std::string& safeName) {
    // The last dot decides: "report.pdf.exe" is judged as ".exe" and "Report.PDF" as ".pdf". A
    // name without a dot is refused.
    size_t dot = safeName.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension;
    for (char c : safeName.substr(dot)) extension.push_back(asciiLower(c));
    // Asked before the list, so an extension found in both is refused.
    if (isDangerousExtension(extension)) return false;
    for (std::string_view e : kOpenable)
        if (extension == e) return true;
    return false;
}

std::string messageOrigin(const Message& m) {
    std::string id = m.messageId;
    // "<a1@host>" becomes "a1@host"; "<>" becomes empty and so gives no origin.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    if (id.empty()) return {};
    // RFC 2392: the address with what a URL may not hold %-escaped.
    return "mid:" + percentEncode(id, false, "!$&'()*+,;=:@");
}

void Surface::attachmentMenu(ReaderState& r, int index, float x, float y) {
    if (!r.message || index < 0 || index >= static_cast<int>(r.message->attachments.size())) return;
    // Copied, with the uid, because the rows' actions run later, when the message may have been
    // replaced. The reader state is held by reference and must outlive the menu.
    Attachment a = r.message->attachments[static_cast<size_t>(index)];
    uint64_t uid = r.message->uid;
    std::vector<MenuItem> rows;
    MenuItem title;
    title.section = true;
    title.label = toWide(safeFileName(a.name));
    rows.push_back(std::move(title));
    rows.push_back({u"Open", "image", [this, &r, a, uid] { openAttachment(*this, r, a, uid); }});
    rows.push_back({u"Save as\u2026", "download", [this, &r, a, uid] { saveAttachment(*this, r, a, uid); }});
    openMenu(x, y, std::move(rows));
}

void openAttachment(Surface& window, ReaderState& r, const Attachment& a, uint64_t uid) {
    const std::string name = safeFileName(a.name);
    const std::u16string refusal =
        u'"' + toWide(name) +
        u"\" isn't opened directly (it could run a program). Use \"Save as\u2026\" if you trust it.";
    // Nothing is read or written for a type that is never opened.
    if (!openableName(name)) {
        window.toast(refusal, true);
        return;
    }
    std::string bytes;
    if (!readAttachment(r, a, uid, bytes)) {
        window.toast(u"Couldn't read the attachment", true);
        return;
    }
    const std::string folder = mailTempFolder();
    const std::string path = folder + "/" + name;
    // The empty folder is tested first, so nothing is written to the "/name" path it would give.
    if (folder.empty() || !writeFileBytes(path, bytes, messageOrigin(*r.message))) {
        window.toast(u"Couldn't write a temporary copy", true);
        return;
    }
    // The desktop judges a file by its content too: a disguised program is saved, never opened.
    if (hasDangerousContent(path)) {
        window.toast(refusal, true);
        return;
    }
    openUrl(fileUrl(path));
}

void saveAttachment(Surface& window, ReaderState& r, const Attachment& a, uint64_t uid) {
    std::string bytes;
    if (!readAttachment(r, a, uid, bytes)) {
        window.toast(u"Couldn't read the attachment", true);
        return;
    }
    // Taken before the dialog opens, like the bytes: the reader may show another message, or none,
    // by the time a path is chosen.
    std::string origin = messageOrigin(*r.message);
    std::string name = safeFileName(a.name);
    std::string path =
        chooseSaveFile(window.hwnd, {.suggestedName = name, .filterName = "All files (*.*)", .pattern = "*"});
    // Without a path the save ends quietly, with no toast.
    if (path.empty()) return;
    if (!writeFileBytes(path, bytes, origin)) {
        window.toast(u"Couldn't save the file", true);
        return;
    }
    window.toast(u"Saved " + toWide(name), false);
}

void saveEml(Surface& window, ReaderState& r, uint64_t uid) {
    if (!r.message || r.message->uid != uid) return;
    // Held until it is written, whatever the reader shows while the dialog is open.
    auto held = std::make_shared<const Message>(*r.message);
    // The subject is cut before ".eml" is added, so a long one can't lose the extension.
    std::string subject(cutUtf8(held->subject, 80));
    std::string name = safeFileName(subject.empty() ? "message" : subject) + ".eml";
    std::string path = chooseSaveFile(window.hwnd, {.suggestedName = name,
                                                    .filterName = "Email message (*.eml)",
                                                    .pattern = "*.eml",
                                                    .defaultExtension = "eml"});
    if (path.empty()) return;
    if (!writeFileBytes(path, held->raw, messageOrigin(*held))) {
        window.toast(u"Couldn't save the file", true);
        return;
    }
    window.toast(u"Saved", false);
}

}  // namespace kivo

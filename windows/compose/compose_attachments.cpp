// Files attached to the compose window: from the file dialog or dropped on the window, read whole within
// the size cap; folders and unreadable files are refused with a warning; chips removed one by one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/utf8.h"
#include "format/mime_types.h"
#include "platform/open_dialog.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {

namespace {

enum class FileRead { ok, folder, refused };

// The whole regular file, when it holds at most `limit` bytes and all of them could be read. Opening never
// waits (a pipe or a device is refused, not waited on); others may write the file meanwhile.
FileRead readWhole(const std::string& path, uint64_t limit, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return FileRead::refused;
    struct stat st {};
    FileRead result = FileRead::refused;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            result = FileRead::folder;
        } else if (S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) <= limit) {
            bytes.resize(size_t(st.st_size));
            size_t got = 0;
            while (got < bytes.size()) {
                ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += size_t(n);
            }
            if (got == bytes.size()) result = FileRead::ok;
        }
    }
    ::close(fd);
    if (result != FileRead::ok) bytes.clear();
    return result;
}

}  // namespace

uint64_t ComposeWindow::attachedBytes() const {
    uint64_t total = 0;
    for (const OutgoingAttachment& a : attachments) total += a.data.size();
    return total;
}

void ComposeWindow::attachFiles(const std::vector<std::string>& paths) {
    uint64_t total = attachedBytes();
    bool added = false;
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        const size_t slash = path.find_last_of("/\\");
        const std::string name = validUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
        if (S_ISDIR(st.st_mode)) {
            toast(u"Folders can't be attached (zip it first): " + toWide(name), true);
            continue;
        }
        std::string bytes;
        switch (readWhole(path, kAttachmentCap - std::min(total, kAttachmentCap), bytes)) {
            case FileRead::folder:
                toast(u"Folders can't be attached (zip it first): " + toWide(name), true);
                continue;
            case FileRead::refused:
                toast(u"Couldn't attach " + toWide(name) + u" (too large or unreadable)", true);
                continue;
            case FileRead::ok:
                break;
        }
        total += bytes.size();
        attachments.push_back({name, mimeTypeFor(name), std::move(bytes)});
        added = true;
    }
    if (added) markEdited();
    invalidate();
}

void ComposeWindow::attachDialog() {
    OpenDialogRequest request;
    request.title = "Attach files";
    request.filterName = "All files";
    request.pattern = '*';
    request.multiple = true;
    std::vector<std::string> paths = chooseOpenFiles(hwnd, request);
    if (!paths.empty() && hwnd) attachFiles(paths);
}

void ComposeWindow::onDropFiles(const std::vector<std::string>& files) {
    attachFiles(files);
    bringToFront();
}

void ComposeWindow::removeAttachment(size_t index) {
    if (index >= attachments.size()) return;
    attachments.erase(attachments.begin() + static_cast<std::ptrdiff_t>(index));
    markEdited();
    invalidate();
}

}  // namespace kivo

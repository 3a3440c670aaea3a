#pragma once
// The window in which one message is written: its address fields, subject and body, the attached files,
// sending (over SMTP on a thread of its own, or through the Kivo server for a server mailbox), its one
// stored draft (saved on request, after idle typing and on closing), and its painting and input. The main
// window opens it with a ComposeInit and owns it; several can be open at once. It spans several files,
// one part each: compose_window.cpp (building, opening, edits, the address fields read into a message,
// the sending mailbox), compose_send.cpp, compose_drafts.cpp (drafts, autosave, closing and discarding),
// compose_recipients.cpp (the Cc and Bcc rows, tab order, completions), compose_attachments.cpp,
// compose_paint.cpp (drawing and clicks) and compose_keys.cpp.
//
//   auto window = std::make_unique<ComposeWindow>(owner, host, init);
//   if (!window->open(count++)) window.reset();     // shown, focused, autosaving

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/account.h"
#include "net/mime_writer.h"
#include "ui/surface.h"
#include "windows/compose/compose_host.h"
#include "windows/compose/compose_init.h"
#include "windows/compose/compose_text.h"
#include "windows/suggestion.h"

namespace kivo {

class Session;

enum class ComposeBusy { Idle = 0, Sending = 1, Saving = 2 };

// The autosave check: every 15 seconds, saving when the last edit is more than 4 seconds old.
inline constexpr int kAutosaveTimer = 7;
inline constexpr unsigned kAutosaveEveryMs = 15000;
inline constexpr uint64_t kAutosaveIdleMs = 4000;

// Attachments: at most 35 MiB in all; above 20 MiB the window warns that providers may refuse them.
inline constexpr uint64_t kAttachmentCap = 36700160;
inline constexpr uint64_t kLargeAttachments = 20971520;
inline constexpr size_t kMaxSuggestions = 6;

// Clickable regions of the compose window.
enum ComposeHot : int {
    kHotSend = 53,
    kHotAttach = 54,
    kHotSaveDraft = 55,
    kHotDiscard = 56,
    kHotSender = 57,
    kHotShowCc = 58,
    kHotShowBcc = 59,
    kHotRemoveAttachment = 60,
    kHotSuggestion = 62,
};

// The texts the window shows of its own.
inline constexpr const char16_t* kSendingText = u"Sending\u2026";
inline constexpr const char* kLargeAttachmentsText =
    "Large attachments: many providers refuse messages over 25 MB.";

// What a send hands back to the window: the error text ("" on success), for the server path whether the
// server sent it at once and its warnings, the copy to keep and its Message-ID, and the draft on this PC
// that a failed send through the server left (its id in the store, 0 for none).
struct SendResult {
    std::string error;
    bool viaServer = false;
    bool sentNow = true;
    std::vector<std::string> warnings;
    std::string keptCopy;
    std::string messageId;
    int64_t localDraft = 0;
};

// Said after the error of a send that left the message on this PC as a draft.
inline constexpr const char16_t* kKeptHereText = u" \u2014 the message is kept as a draft on this PC";

// What a draft save hands back: the mailbox, the edit count when the save began, the folder and uid of the
// stored copy (uid 0 when not reported, or queued for the server), its Message-ID, the identity it
// replaced, and whether it went through the Kivo server.
struct DraftSaved {
    int64_t accountId = 0;
    int editCount = 0;
    std::string folder;
    uint64_t uid = 0;
    std::string messageId;
    int64_t previousAccount = 0;
    std::string previousFolder;
    uint64_t previousUid = 0;
    std::string previousMessageId;
    bool viaServer = false;
};

class ComposeWindow : public Surface {
public:
    // Builds the window's state from the record; no system window exists yet.
    ComposeWindow(SurfaceOwner& owner, ComposeHost& host, ComposeInit init);
    ~ComposeWindow() override;

    // Virtual operations, in the framework's order.
    void onFieldChanged(EditField* field) override;
    void onFieldKey(EditField* field, int key) override;
    void onAreaChanged(TextArea* area) override;
    bool onAreaKey(TextArea* area, int key, bool ctrl, bool shift) override;
    void paint() override;
    void onCreate() override;
    void onKey(int key, bool ctrl, bool shift) override;
    void click(const HotRect& hot) override;
    bool onClose() override;
    void onDestroy() override;
    void onTimer(int id) override;
    void onDropFiles(const std::vector<std::string>& files) override;
    void minSize(int& width, int& height) override {
        width = 600;
        height = 460;
    }

    // Opening (compose_window.cpp): creates and shows the system window, cascaded as the n-th compose
    // window; false when it cannot be created. `begin` is the part after the system window exists
    // (placement, focus, title, autosave), also used by tests that give the window a headless one.
    bool open(int n);
    void begin(int n);
    void setTitle();

    // Whether closing would lose something, and whether this window edits that stored draft.
    bool isDirty() const;
    bool isFor(int64_t account, const std::string& folder, uint64_t uid, const std::string& messageId) const;

    // Edits.
    void markEdited();
    void setStatus(const std::u16string& text, bool isError);

    // The sending mailbox ("Send from").
    void switchSender(int64_t id);
    void fromMenu(float x, float y);

    // The fields read into a message: strict for sending, lenient for drafts (addresses that can't be
    // written are left out, no recipient needed, Bcc kept).
    bool buildOutgoing(OutgoingMessage& out, std::string& error, bool draftMode);
    bool readAddressField(EditField& field, std::vector<Address>& list, const char* label, bool draftMode,
                          std::string& error);

    // Sending (compose_send.cpp).
    void send();
    void onSent(SendResult result);
    // Removes the draft that a failed send left on this PC (once the message went, or was discarded).
    void forgetLocalDraft();

    // Drafts, autosave, discarding and closing (compose_drafts.cpp). `done` hears once, on the UI
    // thread, whether a copy was stored (or queued for the server).
    void saveDraft(bool silent, std::function<void(bool)> done = {});
    void onDraftSaved(const DraftSaved& saved, bool silent, const std::function<void(bool)>& done);
    void onDraftFailed(const std::string& error, bool silent, const std::function<void(bool)>& done);
    void purgeDraft(int64_t account, const std::string& folder, uint64_t uid, const std::string& messageId);
    void discard();
    // Asks the window to close as the close box does.
    void requestClose();

    // Recipients (compose_recipients.cpp).
    void showCcRow();
    void showBccRow();
    void refreshSuggestions();
    void clearSuggestions();
    void pickSuggestion(size_t index);
    EditField* nextField(EditField* field, bool backward);
    void focusNext(EditField* field, bool backward);
    bool isAddressField(const EditField* field) const;

    // Attachments (compose_attachments.cpp).
    void attachFiles(const std::vector<std::string>& paths);
    void attachDialog();
    void removeAttachment(size_t index);
    uint64_t attachedBytes() const;

    // The mailbox's display text in the sender box, and whether the body is drawn.
    std::u16string senderText() const;

    SurfaceOwner& surfaceOwner;
    ComposeHost& host;
    const ComposeInit init;
    int64_t accountId = 0;
    EditField toField;
    EditField ccField;
    EditField bccField;
    EditField subjectField;
    TextArea bodyArea;
    std::u16string bodyBaseline;
    std::vector<OutgoingAttachment> attachments;
    bool showCc = false;
    bool showBcc = false;
    ComposeBusy busy = ComposeBusy::Idle;
    bool dirty = false;
    int editCount = 0;
    uint64_t lastEditTick = 0;
    std::u16string status;
    bool statusIsError = false;
    int64_t draftAccount = 0;
    std::string draftFolder;
    std::string draftMessageId;
    std::string draftKey;
    uint64_t draftUid = 0;
    bool editsStoredDraft = false;
    // The store's row of the draft that the last failed send left on this PC; 0 for none.
    int64_t localDraft = 0;
    std::string signatureText;
    bool finished = false;
    std::vector<Suggestion> suggestions;
    size_t suggestionIndex = 0;
    EditField* suggestionField = nullptr;
    Rect bodyRect;

    // The tick count in milliseconds (a steady clock; tests set their own).
    std::function<uint64_t()> clock;
    // Sent while a draft save was still under way: the window is hidden and goes once that save has
    // reported, removing the copy it stored.
    bool closeAfterSave = false;
    // Draft saves posted and not yet reported (a send may start while one is under way).
    int savesInFlight = 0;

private:
    // Where the last paint put the fields and the suggestion list; hover and clicks use them.
    Rect senderBox;
    void paintToolbar(float width);
    float paintFields(Rect card);
    float paintAttachments(Rect card, float top);
    void paintBody(Rect card, float top);
    void paintSuggestions(float width, float height);
};

}  // namespace kivo

#include "calendar/smtp_send_raw.h"

#include "core/error.h"
#include "core/text.h"
#include "net/mime_writer.h"
#include "net/smtp.h"
#include "net/smtp_submit.h"

namespace kivo {

void smtpSendRaw(Store& store, const Account& mailbox, const BuiltMessage& message,
                 const std::vector<std::string>& recipients) {
    if (mailbox.kind == "server") throw Error("a server mailbox sends from the server");
    const std::vector<std::string> refusals =
        signedInSmtp(store, mailbox, 60)->sendToEach(mailbox.email, recipients, message.raw);
    // The others have it; the refused ones never will from a retry.
    if (!refusals.empty()) throw SmtpError(join(refusals, "; "), true);
}

}  // namespace kivo

// A task, or a reminder, made from a message: the task editor opens on a new task named by the subject and
// linked to the message. Nothing is stored until the user saves.

#include "app/app.h"
#include "views/notes/note_mail.h"

namespace kivo {

void App::taskFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message& m, bool reminder) {
    taskFromMail(id, folder, uid, &m, reminder);
}

void App::taskFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message* message,
                       bool reminder) {
    withMailMessage(id, folder, uid, message, [this, id, folder, uid, reminder](const Message& m) {
        CalEvent task;
        task.kind = "task";
        task.title = mailTitle(m.subject);
        task.mail = mailReferenceJson(*this, id, folder, uid, m);
        openTaskEditor("", &task, reminder);
    });
}

}  // namespace kivo

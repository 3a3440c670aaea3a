#pragma once
// Calendar synchronisation with the Kivo server ("cal_sync"): each pass pushes every item changed here and
// applies what the server changed since the cursor "cal.since", and it is the outbox of invitation mail:
// before and after talking to the server it sends what items of this PC's mailboxes still owe, also when
// an edit made elsewhere asked this PC to send it. A change made here wins over the server's copy until it
// has been pushed. The pass itself is CalEnv::syncCalendar and CalEnv::sendPendingMail (calendar/cal_env.h);
// the calendar synchronisation thread runs it (calendar/cal_sync_thread.h).

#include "calendar/cal_env.h"
#include "calendar/event_json.h"

namespace kivo {

// How long one "cal_sync" exchange may take.
inline constexpr int kCalSyncTimeoutSec = 90;

// Whether a pass has anything to do: this PC is linked, or an item owes mail. Reads two settings and the
// items that owe mail, and nothing else (no mailbox, no key), so an idle program can ask cheaply.
bool calendarSyncHasWork(Store& store);

}  // namespace kivo

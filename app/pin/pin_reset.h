#pragma once
// "kivo --reset-pin": clears a forgotten or locked-out PIN. So that the reset cannot be used to get into
// the user's mail, it also removes the saved mailbox passwords and the link to the Kivo server with its
// mailboxes; the mail already on this PC stays.

namespace kivo {

class Store;

// Asks the user first; anything but OK changes nothing. Network failures while unlinking are ignored.
void resetPin(Store& store);

}  // namespace kivo

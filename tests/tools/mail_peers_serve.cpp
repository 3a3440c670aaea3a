// Starts the test mail servers (Dovecot and Postfix on loopback, with the test certificate authority), fills
// a user's inbox, prints where they listen as shell assignments, and keeps them up until its input ends.
// For trying the real program by hand:
//
//   mail_peers_serve <messages> [<kivo.sqlite>] > peers.env   (its input kept open, for example a fifo)
//   . peers.env; SSL_CERT_FILE=$KIVO_PEERS_CA scripts/run
//
// Bob and Carol have mailboxes there too (printed as KIVO_PEERS_BOB_… and KIVO_PEERS_CAROL_…), for mail
// between people: an invitation sent to them, or one of theirs answered.
//
// Given a database path, it also stores the user's mailbox there with the PIN 2468, so the program starts
// with the mailbox in place (run it with the program's XDG_CONFIG_HOME, where the key that seals the
// password lives). Setting the PIN counts as its last use, so the program opens unlocked; Ctrl+L locks it.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "app/pin/pin_lock.h"
#include "store/store.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"

int main(int argc, char** argv) {
    using namespace kivo;
    using namespace kivo::test;
    const int messages = argc > 1 ? std::stoi(argv[1]) : 50;
    MailPeers peers;
    const MailUser& user = MailPeers::alice();
    setenv("SSL_CERT_FILE", peers.caFile().c_str(), 1);
    appendNumbered(*otherClient(peers.imap().host, peers.imap().port, user.name, user.password), "INBOX",
                   messages);
    if (argc > 2) {
        Store store(argv[2]);
        store.saveAccount(mailboxOf(peers, user, "Alice"));
        PinLock(store).setPin("2468");
    }
    std::cout << "KIVO_PEERS_CA=" << peers.caFile() << "\n"
              << "KIVO_PEERS_IMAP_PORT=" << peers.imap().port << "\n"
              << "KIVO_PEERS_IMAPS_PORT=" << peers.imaps().port << "\n"
              << "KIVO_PEERS_SUBMISSION_PORT=" << peers.submission().port << "\n"
              << "KIVO_PEERS_USER=" << user.name << "\n"
              << "KIVO_PEERS_PASSWORD=" << user.password << "\n"
              << "KIVO_PEERS_ADDRESS=" << user.address << "\n";
    const std::pair<const char*, const MailUser*> others[] = {{"BOB", &MailPeers::bob()},
                                                              {"CAROL", &MailPeers::carol()}};
    for (const auto& [prefix, other] : others)
        std::cout << "KIVO_PEERS_" << prefix << "_USER=" << other->name << "\n"
                  << "KIVO_PEERS_" << prefix << "_PASSWORD=" << other->password << "\n"
                  << "KIVO_PEERS_" << prefix << "_ADDRESS=" << other->address << "\n";
    std::cout << "KIVO_PEERS_READY=1" << std::endl;
    // Up until whoever started it closes its input.
    while (std::getchar() != EOF) {
    }
    return 0;
}

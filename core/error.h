#pragma once
// The family of errors Kivo raises. Each carries one complete English sentence for the user, shown as it
// stands (after a fixed prefix of the place that shows it). A message never holds a password, token,
// device key or PIN.

#include <stdexcept>
#include <string>

namespace kivo {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Sockets and TLS.
class NetError : public Error {
public:
    using Error::Error;
};

class ImapError : public Error {
public:
    using Error::Error;
};

class SmtpError : public Error {
public:
    explicit SmtpError(const std::string& message, bool refused = false) : Error(message), refused(refused) {}

    // The server turned the message down for good: a 5xx answer to MAIL, RCPT or DATA. Sending the same
    // message again is refused again.
    bool refused;
};

// The HTTP client, the Kivo server API call and device linking.
class LinkError : public Error {
public:
    LinkError(const std::string& message, int status, bool transient, bool unlinked, bool fromServer = false)
        : Error(message), status(status), transient(transient), unlinked(unlinked), fromServer(fromServer) {}

    int status;  // HTTP status the failure concerns; 0 without a reply; -2 for an unconfirmed http:// address
    bool transient;  // expected to pass by itself: keep the work and retry later
    bool unlinked;   // the server refused this PC's device key
    // The answer was the Kivo server's own: a JSON object naming its "error". Anything else on the way (a
    // captive portal's redirect or page, a proxy's error) is not the server speaking.
    bool fromServer;
};

}  // namespace kivo

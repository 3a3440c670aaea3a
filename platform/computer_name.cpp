/*
 * Reads the host name into a zeroed buffer whose last byte is held back from gethostname, so even
 * a cut name ends in a zero.
 */
#include "platform/computer_name.h"

#include <unistd.h>

#include <cstring>

namespace kivo {

std::string computerName() {
    char name[65] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Desktop";
    return std::string(name, strnlen(name, sizeof name - 1));
}

}  // namespace kivo

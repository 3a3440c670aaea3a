/*
 * Looks for a session bus without connecting: a non-empty address variable settles it, otherwise a
 * socket named bus must exist in the runtime folder.
 */
#include "platform/session_bus.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace kivo {

bool sessionBusKnown() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace kivo

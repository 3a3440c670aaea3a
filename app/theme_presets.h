#pragma once
// The program's four looks, in the order the theme button cycles through them: "dark", "classic", "grey"
// and "light".

#include <vector>

#include "ui/theme.h"

namespace kivo {

Theme darkTheme();
std::vector<Theme> themePresets();

}  // namespace kivo

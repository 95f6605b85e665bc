#pragma once
// Every screen of the program, as the main window is made with them. The class is final and
// each screen is a pure virtual function of shell::Screens, so a screen left out is a build
// error here, not a command that does nothing for the user.

#include "app/AssetScreens.h"
#include "app/ListScreens.h"
#include "app/SessionScreens.h"
#include "app/ViewingScreens.h"

namespace qd::app {

class ProgramScreens final : public SessionScreens,
                             public ListScreens,
                             public ViewingScreens,
                             public AssetScreens {};

} // namespace qd::app

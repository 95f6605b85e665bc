#include "viewing/ui/ViewingScreens.h"

namespace qd::viewing {

void ViewingScreens::registerHooks() {}

} // namespace qd::viewing

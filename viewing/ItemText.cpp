#include "viewing/ItemText.h"

#include "viewing/FormState.h"

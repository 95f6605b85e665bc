#include "viewing/AuditText.h"

#include "viewing/AuditFooter.h"

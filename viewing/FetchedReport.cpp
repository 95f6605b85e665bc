#include "viewing/FetchedReport.h"

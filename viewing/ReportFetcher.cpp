#include "viewing/ReportFetcher.h"

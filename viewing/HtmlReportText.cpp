#include "viewing/HtmlReportText.h"

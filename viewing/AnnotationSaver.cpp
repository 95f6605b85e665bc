#include "viewing/AnnotationSaver.h"

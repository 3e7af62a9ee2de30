#include "settings/settings.h"

CSettings settings;

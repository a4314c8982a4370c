// The toolbar lives with the other bars (NavigationBar.h); this header is there for code that asks
// for the toolbar by its own name.
#pragma once

#include "platform/uikit/NavigationBar.h"

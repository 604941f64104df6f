#pragma once

#include "MediaChannel.h"

// The page's main-thread queue: a posted function runs in a microtask after the browser's
// handler that is running now has returned, in the order posted. The browser has one thread for
// the page, so posting is only ever done from it.
PostToMainThread BrowserPoster();

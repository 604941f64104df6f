#pragma once

#include "MediaChannel.h"

class QObject;

// Posts to Qt's event queue: the function runs on `context`'s thread after the handler that is
// running there returns. Safe to call from any thread while `context` lives; what is still
// queued when it is destroyed is dropped, and so is what the main thread posts after that.
// The player's context is the application object, which outlives every channel.
PostToMainThread QtPoster(QObject* context);

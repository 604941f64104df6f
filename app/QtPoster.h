#pragma once

#include "MediaChannel.h"

class QObject;

// Posts to Qt's event queue: the function runs on `context`'s thread after the handler that is
// running there returns. Safe to call from any thread; dropped once `context` is gone.
PostToMainThread QtPoster(QObject* context);

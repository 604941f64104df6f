#pragma once

class QWidget;

// Closes `window` (as its close button would) when another X client destroys its X window
// outright rather than asking it, or the window manager, to close: Qt takes no notice of that,
// and the player would play on with no window. Call once, from the main thread, after the
// application exists; it does nothing away from X11.
void CloseWhenDestroyedFromOutside(QWidget& window);

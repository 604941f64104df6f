#pragma once

class QWidget;

// Closes `window` (as its close button would) when the process gets SIGINT or SIGTERM, so that
// Ctrl+C in a terminal or a service manager's stop ends the player cleanly: channels stopped,
// the window and its members destroyed, exit code 0. Call once, from the main thread.
void CloseOnTerminationSignals(QWidget& window);

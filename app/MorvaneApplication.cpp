/*
 * Routes every event through notify and catches any exception a handler throws, so that the
 * program runs on after showing the message. ShowException keeps a flag set for as long as a box
 * is open, so repeated exceptions open no further boxes.
 */
#include "MorvaneApplication.h"

#include <QMessageBox>

#include <exception>

MorvaneApplication::MorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool MorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // An exception of no standard type carries no message, so the box shows an empty text.
        ShowException(QString());
    }
    return false;
}

void MorvaneApplication::ShowException(const QString& message) {
    if (showingException)
        return;
    // The guard clears the flag on every way out, even if showing the box throws.
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        ~Showing() { flag = false; }
    } showing(showingException);
    const QString title = applicationName();
    if (showMessage)
        showMessage(title, message);
    else
        QMessageBox::critical(activeWindow(), title, message);
}

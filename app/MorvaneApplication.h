#pragma once

#include <QApplication>
#include <QString>

#include <functional>

// The application object. An exception that escapes any event handler is shown in a message
// box titled with the application's name, and the program runs on.
class MorvaneApplication : public QApplication {
public:
    MorvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception's message in a box titled with the application's name. One box at a
    // time: an exception raised again and again (say, from the clock) while a box is open is
    // not stacked up in further boxes.
    void ShowException(const QString& message);

    // Replaces the box, for tests. Empty: a modal QMessageBox.
    std::function<void(const QString& title, const QString& text)> showMessage;

private:
    bool showingException = false;
};

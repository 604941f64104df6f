#include "WindowGone.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

// Qt asks for the structure events of its top-level windows, a destruction among them, and
// shows every event to the application's native filters first.
class DestroyedWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit DestroyedWatch(QWidget& watched) : QObject(&watched), window(&watched) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !window)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
            return false;
        // Not yet made, or made anew since (Qt destroys its own windows only then, or once the
        // widget is going): nothing to close.
        const WId id = window->internalWinId();
        if (id == 0 || static_cast<const xcb_destroy_notify_event_t*>(message)->window != id)
            return false;
        QMetaObject::invokeMethod(
            this, [this] { window->close(); }, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window;
};

} // namespace

void CloseWhenDestroyedFromOutside(QWidget& window) {
    // Its destructor, with the window's, takes it off the application's filters.
    QCoreApplication::instance()->installNativeEventFilter(new DestroyedWatch(window));
}

/*
 * Guards the context with a QPointer and queues each posted function on its thread, dropping the
 * function once the context is gone.
 */
#include "QtPoster.h"

#include <QMetaObject>
#include <QPointer>

PostToMainThread QtPoster(QObject* context) {
    QPointer<QObject> target(context);
    return [target](std::function<void()> function) {
        if (QObject* object = target.data())
            QMetaObject::invokeMethod(object, std::move(function), Qt::QueuedConnection);
    };
}

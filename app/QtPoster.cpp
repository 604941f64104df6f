#include "QtPoster.h"

#include <QMetaObject>
#include <QPointer>

PostToMainThread QtPoster(QObject* context) {
    QPointer<QObject> target(context);
    return [target](std::function<void()> function) {
        // QPointer is read on the posting thread; the queued call itself is dropped by Qt if
        // the context dies before it runs.
        if (QObject* object = target.data())
            QMetaObject::invokeMethod(object, std::move(function), Qt::QueuedConnection);
    };
}

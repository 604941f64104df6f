/*
 * Gives widgets an accessible role of our choosing: the first SetAccessibleRole call installs a
 * factory that reads the role back from a dynamic property. Announcer uses this to be a status bar
 * holding a hidden notification, which it renames and shows again on each Say.
 */
#include "Announcer.h"

#include <QAccessibleWidget>

namespace {

constexpr const char* kRoleProperty = "morvaneAccessibleRole";

// Qt asks the factories for the most derived class first, so a marked widget gets its role
// whatever its class.
QAccessibleInterface* MarkedRoleFactory(const QString& /*className*/, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    // The static local runs its lambda only once per process, so the factory is installed once
    // however many widgets get a role.
    static const bool installed = [] {
        QAccessible::installFactory(MarkedRoleFactory);
        return true;
    }();
    (void)installed;
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    setObjectName("Announcer");
    SetAccessibleRole(*this, QAccessible::StatusBar);
    setGeometry(0, 0, 0, 0);
    notice = new QWidget(this);
    notice->setObjectName("Announcement");
    SetAccessibleRole(*notice, QAccessible::Notification);
    notice->setGeometry(0, 0, 0, 0);
    notice->hide();
}

void Announcer::Say(const QString& words) {
    // Hiding first makes the show below a fresh change to showing, even when the same words come
    // twice.
    notice->hide();
    notice->setAccessibleName(words);
    setAccessibleName(words);
    notice->show();
}

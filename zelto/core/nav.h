#pragma once
// Navigation helpers: push a screen as a named route, open an outside
// address, open a local file with the system. Where a screen opens (panels,
// page area, side panel or pushed) is decided by Routes
// (zelto/screens/routes.h), which uses these.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

class QWidget;

namespace zelto {

class Nav {
public:
    Nav() = delete;

    // Pushes `page` as a full-screen route named `name` on the navigator
    // nearest to `context` (the root navigator when `context` has none);
    // finishes with the value the page is closed with. Without any navigator
    // the page is deleted and the task finishes at once with no value.
    static QCoro::Task<QVariant> push(QWidget *context, QWidget *page, const QString &name = {});

    // Hands an http, https, mailto or tel address (trimmed, any letter case
    // of the scheme) to the system; other schemes and texts that are no
    // address do nothing. A refusal or failure shows "Could not open the link."
    static QCoro::Task<void> openExternal(QString address);

    // Opens the local file `path` with the system's opener; a program, script
    // or shortcut (which the opener would run) is shown in its folder instead.
    // True when the system took the request, false when it refused or failed.
    static QCoro::Task<bool> openLocalFileDesktop(QString path);
};

} // namespace zelto

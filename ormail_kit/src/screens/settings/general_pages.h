#pragma once
// The pages behind the settings rows of the General tab and the server
// guide of the Mail accounts tab, by key: "profile", "ai", "sync", "backup",
// "calendar" and "imap".

#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace ormail_kit {

// The page of `key` over the controller's settings; a "coming soon" page for another key.
QWidget *generalPage(const QString &key, QPointer<SettingsCtl> ctl);

} // namespace ormail_kit

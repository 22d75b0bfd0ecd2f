/*
 * Maps a settings key to a newly built page, which the caller has to place or delete. Keys are
 * compared exactly, including case. Most pages get the controller and follow it themselves, while
 * the server guide gets just the address, empty when no settings are loaded. An unknown key
 * becomes the title of the placeholder page.
 */
#include "ormail_kit/src/screens/settings/general_pages.h"

#include "ormail_kit/src/screens/settings/general_ai_page.h"
#include "ormail_kit/src/screens/settings/general_backup_page.h"
#include "ormail_kit/src/screens/settings/general_guide_pages.h"
#include "ormail_kit/src/screens/settings/general_profile_page.h"
#include "ormail_kit/src/screens/settings/general_sync_page.h"

namespace ormail_kit {

QWidget *generalPage(const QString &key, QPointer<SettingsCtl> ctl) {
    if (key == QLatin1String("profile")) return new ProfilePage(ctl);
    if (key == QLatin1String("ai")) return new IaPage(ctl);
    if (key == QLatin1String("sync")) return new SyncPage(ctl);
    if (key == QLatin1String("backup")) return new BackupPage(ctl);
    if (key == QLatin1String("calendar")) return new AgendaPage(ctl);
    if (key == QLatin1String("imap")) return new ImapPage(ctl && ctl->settings() ? ctl->settings()->email : QString());
    return new KitComingPage(QStringLiteral("settings-page-") + key, [key](const L &) { return key; }, QStringLiteral("settings"));
}

} // namespace ormail_kit

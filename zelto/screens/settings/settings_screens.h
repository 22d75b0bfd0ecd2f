#pragma once
// The app's settings screen: six tabs in the settings tab layout (general,
// language and text, storage and data, notifications, account and privacy,
// about) under its own header, rebuilt in the new language whenever the app
// language changes, with the account tab's sign-out and account deletion.
//
// Object names: "settings-screen"; rows "settings-profile", "settings-logout",
// "settings-delete-account", "settings-connection-location";
// "settings-lang-list"; "settings-text-size-<index>"; the notifications tab's
// "settings-notification-types", "settings-sound-messages", "settings-sound-all",
// "settings-account-notices"; the general tab's "settings-office-switch",
// "global-auto-translate", "settings-translation-target", "reply-mode-global",
// "reply-mode-manual", "reply-mode-suggest", "settings-muted-none",
// "settings-muted-<id>" with "settings-unmute", "settings-start-with-system",
// "settings-start-minimized", "settings-startup-error",
// "settings-close-to-tray", "settings-minimize", "settings-maximize"; the about
// tab's "settings-about-version", "settings-about-wiki", "settings-about-history",
// "settings-about-credits", "settings-about-update".

#include "zelto/core/api.h"
#include "zelto/screens/settings/profile_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace orvane_lang_picker {
class OrvaneLangList;
}
namespace orvane_settings {
class OrvaneSettingsTabs;
struct OrvaneSettingsTab;
}

namespace zelto {

class QAppBar;
class SettingsNavRow;
class SettingsRadioRow;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideWidth = 232;
    static constexpr int kMaxContentWidth = 760;
    static inline const QString kAccountPath = QStringLiteral("api/mobile/zelto_account.php");

    // What signing out does, in this order: stop the conversation engine (a
    // failure there is ignored), clear the workspace menu, clear the stories,
    // end the session. Tests replace the steps to record them.
    struct SignOutSteps {
        std::function<QCoro::Task<void>()> stopEngine;
        std::function<void()> clearMenu;
        std::function<void()> clearStories;
        std::function<QCoro::Task<void>()> endSession;
    };
    static SignOutSteps &signOutSteps();
    // Posts the deletion (Api::revavePost unless a test replaced it).
    static std::function<QCoro::Task<Json>(QString path, ApiPostOptions options)> &deletionPost();
    static void resetNeighboursForTesting();

    explicit SettingsScreen(QWidget *parent = nullptr);

    orvane_settings::OrvaneSettingsTabs *tabs() const { return tabs_; }
    QAppBar *appBar() const { return appBar_; }
    // A sign-out or account deletion is under way.
    bool busy() const { return _busy; }
    // The language choice the language tab marks; empty: the device's language.
    QString langChoice() const { return _langChoice; }

    // Asks, then signs out on this device.
    QCoro::Task<void> _logout();
    // Asks the server whether the account may go, asks the user, deletes it
    // and signs out.
    QCoro::Task<void> _deleteAccount();
    // The update row's subtitle for an updater state.
    static QString updateSubtitle(const std::optional<Json> &state);
    // The chat server's credits page.
    static QString creditsAddress();
    // Opens the system's notification settings (a toast when that fails).
    static void _openNotif();
    // Stores the app language (empty: follow the device) and marks it.
    QCoro::Task<void> _setLang(QString code);

    // The helpers every tab draws with (settings_rows.h).
    static QWidget *_card(const QList<QWidget *> &rows);
    static SettingsNavRow *_navRow(char32_t icon, const QString &title, const QString &subtitle,
                                   std::function<void()> onTap, bool busy = false, bool danger = false);
    static SettingsRadioRow *_radioRow(const QString &title, const QString &subtitle, bool selected,
                                       std::function<void()> onTap);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<orvane_settings::OrvaneSettingsTab> tabList();
    QWidget *_generalTab();
    QWidget *_aboutTab();
    static QWidget *_translationCard();
    static QWidget *_replyModeCard();
    static QWidget *_mutedCard();
    static QWidget *_mutedRow(qint64 id);
    static QWidget *_windowCard();
    QWidget *_languageTab();
    QWidget *_storageTab();
    QWidget *_notificationsTab();
    QWidget *_accountTab();
    QWidget *textSizeCard();
    void onLanguageChanged();
    void setBusy(bool busy);

    QString _langChoice;
    bool _busy = false;
    bool readChoice_ = false;
    QAppBar *appBar_ = nullptr;
    orvane_settings::OrvaneSettingsTabs *tabs_ = nullptr;
    QPointer<SettingsNavRow> logoutRow_;
    QPointer<SettingsNavRow> deleteRow_;
    QPointer<orvane_lang_picker::OrvaneLangList> langList_;
};

} // namespace zelto

#pragma once
// The four settings tabs of a kit that runs without a host app: Language
// (the interface language, and the account's own where the account allows
// it), Notifications (new-mail alerts on this device and the customer-area
// alert preferences), Account & privacy (security pages, storage, devices,
// deletion, signing out) and About (release notes and the version line).
//
// Children for widget tests: "lang-<code>" rows of the language list,
// "settings-lang-hint"; "settings-notify-row" (its SwitchRow), "settings-nav-saas";
// the privacy rows "settings-nav-password", "settings-nav-recovery", "quota_box",
// "settings-nav-devices", "delete_account", "settings-logout"; the about tab's
// "settings-nav-whats-new" and "settings-version".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include "orvane_settings/settings_tabs.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

class QLabel;
class QProgressBar;

namespace orvane_lang_picker {
class OrvaneLangList;
}

namespace ormail_kit {

namespace settings_rows {
class SwitchRow;
}

class LanguageTab : public orvane_settings::OrvaneSettingsPage {
    Q_OBJECT
public:
    // The codes offered, in order ("system" follows the device).
    static const QStringList &codes();
    // The account language a picked code gives: pt-BR, ja, fil, else en.
    static QString accountLanguageOf(const QString &code);

    LanguageTab(QPointer<SettingsCtl> ctl, const L &l, QWidget *parent = nullptr);
    const QString &selected() const { return _v; }
    orvane_lang_picker::OrvaneLangList *list() const { return list_; }

    // Switches the interface to `code` and, where the account allows it, its language.
    QCoro::Task<void> _pick(QString code);

private:
    QPointer<SettingsCtl> ctl_;
    QString _v;
    orvane_lang_picker::OrvaneLangList *list_ = nullptr;
};

// The new-mail switch of this device. On the desktop the permission is never
// given, so turning it on ends off with the denied note.
class NotifyRow : public QWidget {
    Q_OBJECT
public:
    explicit NotifyRow(const L &l, QWidget *parent = nullptr);
    bool on() const { return on_; }
    bool denied() const { return denied_; }
    bool busy() const { return busy_; }
    settings_rows::SwitchRow *row() const { return row_; }
    // The description under the title for the present state.
    QString description(const L &l) const;

    QCoro::Task<void> _set(bool wanted);

private:
    void rebuild();

    L l_;
    bool on_ = false;
    bool denied_ = false;
    bool busy_ = false;
    settings_rows::SwitchRow *row_ = nullptr;
};

class NotificationsTab : public orvane_settings::OrvaneSettingsPage {
    Q_OBJECT
public:
    explicit NotificationsTab(const L &l, QWidget *parent = nullptr);
    bool hasSaasToken() const { return saas_; }

private:
    QCoro::Task<void> readToken();
    void showSaasRow();

    bool saas_ = false;
    QWidget *saasRow_ = nullptr;
};

// The mailbox storage box: asks "quota" once and shows the use against the limit.
class QuotaBox : public QPushButton {
    Q_OBJECT
public:
    static constexpr QRgb kAmber = 0xFFF9AB00;

    // What an answer shows.
    struct View {
        bool unlimited = true;
        double ratio = 0;  // 0..1
        QColor colour;     // of the bar
        QString text;
    };
    static View viewOf(const Json &reply, const QColor &accent, const L &l);

    explicit QuotaBox(MailApi api, QWidget *parent = nullptr);
    bool pending() const { return !reply_ && !error_; }
    const std::optional<View> &shown() const { return view_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QCoro::Task<void> load();
    void rebuild();

    MailApi api_;
    std::optional<Json> reply_;
    std::exception_ptr error_;
    std::optional<View> view_;
    QLabel *state_ = nullptr;
    QProgressBar *bar_ = nullptr;
};

class PrivacyTab : public orvane_settings::OrvaneSettingsPage {
    Q_OBJECT
public:
    PrivacyTab(QPointer<SettingsCtl> ctl, bool free, const L &l, QWidget *parent = nullptr);

    // Asks, then signs out with the server call and returns to the first page.
    QCoro::Task<void> signOut();
};

class AboutTab : public orvane_settings::OrvaneSettingsPage {
    Q_OBJECT
public:
    explicit AboutTab(const L &l, QWidget *parent = nullptr);
    // The brand's app name, " · ", "Version", the version and the build in brackets.
    static QString versionLine(const L &l);
};

// The content of the tab `key` of a kit without a host (language,
// notifications, account, about); none for any other key.
QWidget *hostlessTab(const QString &key, QPointer<SettingsCtl> ctl, bool free, const L &l);

} // namespace ormail_kit

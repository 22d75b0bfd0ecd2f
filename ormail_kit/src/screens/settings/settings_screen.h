#pragma once
// The mail kit's settings screen (the host app's SettingsScreen is another
// one). It reads the mailbox's settings once into a controller that every
// tab and page of the screen shares, and saves changes as patches of the
// changed keys only. Its body is a hub of tabs: a side list beside the
// content from 720 logical pixels on, a tab bar above it below that. Hosted
// (always, in this app) it shows the General and Mail accounts tabs.
//
// Children for widget tests: "settings-loading", "ormail-retry" (the error
// view's retry), "settings-hub" (the OrvaneSettingsTabs), the General tab's
// "settings-header" and rows "settings-nav-<key>" (key: profile, signature,
// k5-nav-images, ai, sync, backup, calendar, appearance) and the Mail
// accounts tab's "free_account", "settings-nav-accounts", "settings-nav-imap".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include "orvane_settings/settings_tabs.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <optional>

class QStackedLayout;

namespace ormail_kit {

// How a save ended: no failure on success.
struct SaveOutcome {
    std::exception_ptr failure;
    bool ok() const { return !failure; }
};

// The settings of the settings screen, shared with its pages; it emits changed()
// on every change of what it holds.
class SettingsCtl : public QObject {
    Q_OBJECT
public:
    explicit SettingsCtl(QObject *parent = nullptr);
    MailApi &api() { return api_; }
    const std::optional<Settings> &settings() const { return settings_; }
    std::exception_ptr error() const { return error_; }
    bool loading() const { return loading_; }

    // Reads the settings (the stored copy when offline) and applies their image policy.
    QCoro::Task<void> load();
    // Reads them again; a failure changes nothing.
    QCoro::Task<void> refresh();
    // Posts `patch` (nothing for an empty one); the failure is returned, never thrown.
    QCoro::Task<SaveOutcome> save(Json patch, bool reloadMe = false);

    // The keys of `changed` whose values differ from `before` (groups compared whole).
    static Json patchOf(const Json &before, const Json &changed);

signals:
    void changed();

private:
    MailApi api_;
    std::optional<Settings> settings_;
    std::exception_ptr error_;
    bool loading_ = true;
};

class SettingsScreen : public KitPage {
    Q_OBJECT
public:
    static constexpr int kBreakWidth = 720;
    static constexpr int kSideWidth = 232;
    static constexpr int kContentWidth = 760;

    using Ctl = SettingsCtl;

    // The tab keys shown for the two conditions, in order.
    static QStringList tabKeys(bool hosted, bool free);
    // A tab's icon: a Material glyph by name, of the outlined set or the plain one.
    struct TabGlyph {
        QString name;
        bool outlined = false;
    };
    static TabGlyph tabGlyph(const QString &key);

    explicit SettingsScreen(QString section = QStringLiteral("general"), QWidget *parent = nullptr);
    const QString &section() const { return section_; }
    Ctl *ctl() const { return ctl_; }
    orvane_settings::OrvaneSettingsTabs *hub() const { return hub_; }

    // Saves through `ctl`; toasts "Settings saved ✓" or the failure while
    // `context` is shown; yes on success, no otherwise (also when gone).
    static QCoro::Task<bool> submit(QWidget *context, Ctl *ctl, Json patch, bool reloadMe = false);

    // The hub of tabs over `ctl`, starting at `firstKey`.
    static orvane_settings::OrvaneSettingsTabs *buildHub(Ctl *ctl, const QString &firstKey, const L &l);

protected:
    void localise(const L &l) override;

private:
    void rebuild();

    QString section_;
    Ctl *ctl_ = nullptr;
    QWidget *shown_ = nullptr;
    QPointer<orvane_settings::OrvaneSettingsTabs> hub_;
    bool localised_ = false;
};

} // namespace ormail_kit

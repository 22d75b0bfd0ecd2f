/*
 * Reads the mailbox settings into a controller and draws a hub of tabs from them. SettingsCtl
 * holds the settings, the last load error and the loading flag, and emits changed() after its
 * coroutines update them. SettingsScreen answers that signal by throwing its body away and
 * building a busy ring, an error view or a new hub. Rows in the hub open pages that share the same
 * controller, so a save made through submit() comes back as changed() and redraws the hub. Because
 * coroutines, pages and tab builders can outlast the controller, they hold it by QPointer and test
 * it before use.
 */
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/mail_images_screen.h"
#include "ormail_kit/src/screens/settings/accounts_page.h"
#include "ormail_kit/src/screens/settings/free_account_screen.h"
#include "ormail_kit/src/screens/settings/hostless_appearance.h"
#include "ormail_kit/src/screens/settings/hostless_tabs.h"
#include "ormail_kit/src/screens/settings/general_pages.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/screens/signature_screen.h"
#include "ormail_kit/src/widgets/common.h"

#include "orvane_settings/settings_tabs.h"
#include "orvane_whats_new/whats_new_visuals.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <map>

namespace ormail_kit {

using settings_rows::NavRow;

// ---- the controller

SettingsCtl::SettingsCtl(QObject *parent) : QObject(parent), api_(AppState::I()) {}

// Emits changed() twice: once at the start, so the screen shows its busy ring, and once at the end
// with the result. A failure sets error_ but leaves settings_ alone, so settings from an earlier
// load stay on show, because rebuild() looks at the settings before the error.
QCoro::Task<void> SettingsCtl::load() {
    QPointer<SettingsCtl> self(this);
    loading_ = true;
    error_ = nullptr;
    emit changed();
    // The copy lives in the coroutine's frame, so the pending request does not lean on a member of
    // a controller that may be deleted while it is awaited.
    MailApi api = api_;
    try {
        auto reading = api.settings();
        Settings s = co_await std::move(reading);
        // After the await the controller may be gone. Members may be touched only once self has
        // been tested, here and in the catch branch.
        if (!self) co_return;
        settings_ = std::move(s);
        // Applied before the final changed(), so whatever is rebuilt by that signal already sees
        // the new image policy.
        MailImagePrefs::I().apply(*settings_);
    } catch (...) {
        if (!self) co_return;
        error_ = std::current_exception();
    }
    loading_ = false;
    emit changed();
}

// Leaves loading_ and error_ untouched, unlike load(), so the hub does not give way to the busy
// ring while the read runs. Listeners hear changed() only when new settings arrived.
QCoro::Task<void> SettingsCtl::refresh() {
    QPointer<SettingsCtl> self(this);
    MailApi api = api_;
    try {
        // The stored copy may be older than what a save here already showed.
        auto reading = api.settingsFromService();
        std::optional<Settings> s = co_await std::move(reading);
        // An empty optional is treated like a failure: the held settings stay and no signal goes
        // out.
        if (!self || !s) co_return;
        settings_ = std::move(*s);
        emit changed();
    } catch (...) {
        // What is shown stays.
    }
}

// Replaces settings_ with what the service returns, not with the patch, so values the service
// adjusted are shown as it stored them. With reloadMe the await on refreshMe() lies in the same
// try block, so an exception from it also ends up in the outcome.
QCoro::Task<SaveOutcome> SettingsCtl::save(Json patch, bool reloadMe) {
    // An empty patch counts as success without a request or a changed() signal, so a page may
    // submit without checking first whether anything was edited.
    if (!patch.is_object() || patch.empty()) co_return SaveOutcome{};
    QPointer<SettingsCtl> self(this);
    MailApi api = api_;
    try {
        auto saving = api.saveSettings(std::move(patch));
        Settings saved = co_await std::move(saving);
        if (self) settings_ = std::move(saved);
        if (reloadMe) {
            auto reading = AppState::I().refreshMe();
            co_await std::move(reading);
        }
        // Runs even when the controller has gone, since the save itself went through and other
        // parts of the app may show the old values.
        AppState::I().bump();
        if (self) emit self->changed();
    } catch (...) {
        // Signalled on failure too, so that views which already show the user's edit are redrawn
        // from the settings the controller holds.
        if (self) emit self->changed();
        co_return SaveOutcome{std::current_exception()};
    }
    co_return SaveOutcome{};
}

// Compares top-level keys only. With before {"a":1,"b":{"x":1,"y":2}} and changed
// {"a":1,"b":{"x":1,"y":3}} the patch is {"b":{"x":1,"y":3}}: "a" is equal and drops out, "b" goes
// in whole. A key missing from changed is not reported, so a patch cannot express a removal. When
// before is not an object, everything in changed is taken.
Json SettingsCtl::patchOf(const Json &before, const Json &changed) {
    Json patch = Json::object();
    if (!changed.is_object()) return patch;
    for (const auto &[key, value] : changed.items()) {
        const auto it = before.is_object() ? before.find(key) : before.end();
        if (!before.is_object() || it == before.end() || *it != value) patch[key] = value;
    }
    return patch;
}

// The controller must be alive at the call but is not touched after the await; only the context
// widget is tested then, because the toasts need it. False therefore does not prove that the save
// failed: the context may have closed in the meantime.
QCoro::Task<bool> SettingsScreen::submit(QWidget *context, Ctl *ctl, Json patch, bool reloadMe) {
    QPointer<QWidget> self(context);
    auto saving = ctl->save(std::move(patch), reloadMe);
    const SaveOutcome outcome = co_await std::move(saving);
    if (!self) co_return false;
    if (!outcome.ok()) {
        toast(self, errText(self, outcome.failure), {}, true);
        co_return false;
    }
    toast(self, L::of(self).t("set_saved"));
    co_return true;
}

// ---- the hub

SettingsScreen::TabGlyph SettingsScreen::tabGlyph(const QString &key) {
    static const std::map<QString, TabGlyph> kGlyphs{
        {QStringLiteral("general"), {QStringLiteral("tune"), false}},
        {QStringLiteral("accounts"), {QStringLiteral("alternate_email"), false}},
        {QStringLiteral("language"), {QStringLiteral("translate"), false}},
        {QStringLiteral("notifications"), {QStringLiteral("notifications"), true}},
        {QStringLiteral("account"), {QStringLiteral("shield"), true}},
        {QStringLiteral("about"), {QStringLiteral("info"), true}},
    };
    const auto it = kGlyphs.find(key);
    // An unknown key gives an empty glyph name instead of an error.
    return it == kGlyphs.end() ? TabGlyph{} : it->second;
}

// Both cases start with general and accounts. Hosted stops there with two keys; without a host the
// other four follow, six in total. The second condition has no influence on the result.
QStringList SettingsScreen::tabKeys(bool hosted, bool) {
    QStringList keys{QStringLiteral("general"), QStringLiteral("accounts")};
    if (!hosted) keys << QStringLiteral("language") << QStringLiteral("notifications") << QStringLiteral("account") << QStringLiteral("about");
    return keys;
}

namespace {

// The host's Material icon fonts; without them (the kit on its own) the
// kit's nearest outline icon stands in.
::QIcon tabIcon(const SettingsScreen::TabGlyph &glyph, const QString &fallback) {
    // The same flag picks the file tested here and the glyph style used for painting below, so the
    // two choices have to stay in step.
    const QString resource = glyph.outlined ? QStringLiteral(":/fonts/material-icons/iconfont/material-icons-outlined.woff2")
                                            : QStringLiteral(":/fonts/material-icons/iconfont/material-icons.woff2");
    if (!QFile::exists(resource)) return ::QIcon(QPixmap::fromImage(iconImage(fallback, 20, Qt::black, 2.0)));
    constexpr int kSize = 20;
    constexpr qreal kDpr = 2.0;
    // 20 logical pixels at a ratio of 2 make a bitmap of 40 by 40. The ratio is set before the
    // painter starts, so the font size and the rectangle below stay in logical units.
    QPixmap pm(QSize(kSize, kSize) * kDpr);
    pm.setDevicePixelRatio(kDpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(orvane_whats_new::whatsNewGlyphFont(glyph.outlined ? orvane_whats_new::GlyphStyle::Outlined
                                                                 : orvane_whats_new::GlyphStyle::Filled,
                                                  kSize));
    p.setPen(Qt::black);
    // The icon fonts turn a glyph's name, such as "tune", into a single picture through ligatures,
    // which is why a word is drawn here as text.
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, glyph.name);
    // The painter has to let go of the pixmap before it is copied into the icon.
    p.end();
    return ::QIcon(pm);
}

// The object name is what widget tests search for. Callers whose tap handler needs the row itself
// pass an empty onTap and connect to clicked afterwards, since the row does not exist yet when the
// arguments are built.
NavRow *navRow(const QString &name, const QString &icon, const QString &title, const QString &subtitle,
               std::function<void()> onTap) {
    auto *row = new NavRow(icon, title, subtitle, std::move(onTap));
    row->setObjectName(name);
    return row;
}

// Pushes a page built on the current settings and re-reads them when it closes.
template <typename MakePage>
void openThenRefresh(QWidget *context, SettingsScreen::Ctl *ctl, MakePage make) {
    if (!ctl->settings()) return;
    auto *nav = framework::Navigator::of(context);
    if (!nav) return;
    // The page gets the settings held at the moment of the tap, not those the row was built with.
    QWidget *page = make(*ctl->settings(), ctl->api());
    // The lambda captures nothing on purpose. It is a temporary that ends with this statement,
    // while the coroutine runs on; parameters are copied into the coroutine's frame, captures
    // would die with the lambda.
    framework::detach(
        [](QPointer<SettingsScreen::Ctl> c, framework::Navigator *n, QWidget *p) -> QCoro::Task<void> {
            // Held by the controller, not the row: the hub is rebuilt whenever
            // the settings change, and the row that opened the page goes with it.
            auto pushing = n->pushFor(c.data(), p);
            const auto closed = co_await std::move(pushing);
            if (!closed || !c) co_return;
            // refresh() and not load(), so the user returns to the hub without seeing the busy
            // ring.
            auto refreshing = c->refresh();
            co_await std::move(refreshing);
        }(ctl, nav, page),
        QStringLiteral("settings page"));
}

// Builds the header and the rows without a parent and hands them over in one list. The free flag
// hides the AI row, the hosted flag hides the appearance row, and the remaining six rows are shown
// in both cases.
QWidget *generalTab(SettingsScreen::Ctl *ctl, bool free, bool hosted, const L &l) {
    QList<QWidget *> rows;
    const Settings s = ctl->settings().value_or(Settings{});
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("settings-header"));
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(16, 12, 16, 12);
    hrow->setSpacing(14);
    // Without a display name the address takes its place, so the two labels then show the same
    // text.
    const QString shown = s.displayName.isEmpty() ? s.email : s.displayName;
    hrow->addWidget(new QAvatar(shown, s.email, 52, {}, {}, s.hasAvatar));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLabel;
    name->setObjectName(QStringLiteral("settings-header-name"));
    // The name is text the user chose. By default a QLabel guesses whether its text is rich text,
    // so markup in a name would be interpreted instead of shown.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    name->setText(shown);
    auto *mail = new QLabel;
    mail->setObjectName(QStringLiteral("settings-header-email"));
    mail->setTextFormat(Qt::PlainText);
    mail->setStyleSheet(QStringLiteral("font-size: 13px;"));
    mail->setText(s.email);
    names->addStretch(1);
    names->addWidget(name);
    names->addWidget(mail);
    names->addStretch(1);
    hrow->addLayout(names, 1);
    rows << header;
    QPointer<SettingsScreen::Ctl> c(ctl);
    // Works in two steps: the outer call runs while the table is built and stores the key, the
    // inner one runs on the tap and creates the page. The key is kept as a bare pointer, so it
    // must be a string literal.
    auto pageOf = [c](const char *key) {
        return [c, key](QWidget *from) {
            if (c) settings_rows::open(from, generalPage(QString::fromLatin1(key), c));
        };
    };
    // A row's open function receives the tapped row, which serves as the context for finding the
    // navigator.
    struct Row {
        const char *name;
        const char *icon;
        const char *title;
        const char *subtitle;
        bool shown;
        std::function<void(QWidget *)> open;
    };
    const std::vector<Row> table{
        {"settings-nav-profile", "user", "set_tab_conta", "set_profile_hint", true, pageOf("profile")},
        {"settings-nav-signature", "edit", "set_tab_assinatura", "set_sig_hint", true,
         [c](QWidget *from) {
             if (c) openThenRefresh(from, c, [](const Settings &st, MailApi api) { return new SignatureScreen(st, api); });
         }},
        {"k5-nav-images", "eye", "q5_img_title", "q5_img_sub", true,
         [c](QWidget *from) {
             if (c) openThenRefresh(from, c, [](const Settings &st, MailApi api) { return new MailImagesScreen(st, api); });
         }},
        {"settings-nav-ai", "sparkles", "set_tab_ia", "set_ai_hint", !free, pageOf("ai")},
        {"settings-nav-sync", "refresh", "set_tab_sync", "set_gc_hint", true, pageOf("sync")},
        {"settings-nav-backup", "download", "set_tab_backup", "set_backup_hint", true, pageOf("backup")},
        {"settings-nav-calendar", "calendar", "set_tab_calendario", "set_cal_hint", true, pageOf("calendar")},
        {"settings-nav-appearance", "eye", "set_tab_aparencia", "set_accent_hint", !hosted,
         [c](QWidget *from) { if (c) settings_rows::open(from, new AppearancePage(c)); }},
    };
    for (const Row &r : table) {
        if (!r.shown) continue;
        // Copied because the table is local and has gone by the time of a tap. The connection has
        // the row as its context and so ends together with it.
        auto open = r.open;
        NavRow *row = navRow(QString::fromLatin1(r.name), QString::fromLatin1(r.icon), l.t(r.title), l.t(r.subtitle), {});
        QObject::connect(row, &QPushButton::clicked, row, [row, open] { open(row); });
        rows << row;
    }
    // Handed to the page, which keeps them above its closing stretch, at the top.
    return new orvane_settings::OrvaneSettingsPage(rows);
}

// Gives two rows in either case: the free account row and the accounts row for a free account,
// otherwise the accounts row and the IMAP row.
QWidget *accountsTab(SettingsScreen::Ctl *ctl, bool free, const L &l) {
    QList<QWidget *> rows;
    QPointer<SettingsScreen::Ctl> c(ctl);
    if (free) {
        NavRow *row = navRow(QStringLiteral("free_account"), QStringLiteral("user"), l.t("free_tab"), l.t("free_tab_sub"), {});
        QObject::connect(row, &QPushButton::clicked, row, [row] { settings_rows::open(row, new FreeAccountScreen); });
        rows << row;
    }
    const QString hint = free ? l.t("free_mb_hint", {{QStringLiteral("n"), QStringLiteral("3")}}) : l.t("set_acc_upto5");
    NavRow *accounts = navRow(QStringLiteral("settings-nav-accounts"), QStringLiteral("users"), l.t("set_tab_contas"), hint, {});
    QObject::connect(accounts, &QPushButton::clicked, accounts, [accounts, c] {
        if (c) settings_rows::open(accounts, new AccountsPage(c));
    });
    rows << accounts;
    if (!free) {
        NavRow *imap = navRow(QStringLiteral("settings-nav-imap"), QStringLiteral("mail"), l.t("set_tab_imap"), l.t("imap_head"), {});
        QObject::connect(imap, &QPushButton::clicked, imap, [imap, c] { if (c) settings_rows::open(imap, generalPage(QStringLiteral("imap"), c)); });
        rows << imap;
    }
    return new orvane_settings::OrvaneSettingsPage(rows);
}

} // namespace

// Can be called without a SettingsScreen. The tab builders capture their values by copy and the
// controller by QPointer, because they are stored in the tabs and may run after this function has
// returned.
orvane_settings::OrvaneSettingsTabs *SettingsScreen::buildHub(Ctl *ctl, const QString &firstKey, const L &l) {
    const auto &me = AppState::I().me();
    // While the account data is not known yet, the account counts as not free.
    const bool free = me && me->free;
    const bool hosted = AppState::I().host() != nullptr;
    QPointer<Ctl> c(ctl);
    QList<orvane_settings::OrvaneSettingsTab> tabs;
    struct Tab {
        const char *key;
        const char *icon;
        const char *title;
    };
    // The kit's icons stand in for the glyphs when the host has no icon fonts.
    static const Tab kTabs[] = {{"general", "settings", "app_tab_general"},  {"accounts", "mail", "set_tab_contas"},
                                {"language", "globe", "set_language"},       {"notifications", "alert", "app_tab_notifications"},
                                {"account", "lock", "app_tab_account"},      {"about", "info", "app_tab_about"}};
    const QStringList keys = tabKeys(hosted, free);
    // The order on screen comes from kTabs; tabKeys() only filters it. A new tab therefore needs
    // an entry in both, and one in tabGlyph() for its icon.
    for (const Tab &t : kTabs) {
        const QString key = QString::fromLatin1(t.key);
        if (!keys.contains(key)) continue;
        std::function<QWidget *()> build;
        // If the controller has gone, an empty widget takes the tab's place, since the hub still
        // expects one.
        if (key == QLatin1String("general")) build = [c, free, hosted, l] { return c ? generalTab(c, free, hosted, l) : new QWidget; };
        else if (key == QLatin1String("accounts")) build = [c, free, l] { return c ? accountsTab(c, free, l) : new QWidget; };
        else build = [c, free, l, key] { return hostlessTab(key, c, free, l); };
        tabs << orvane_settings::OrvaneSettingsTab{key, l.t(t.title), tabIcon(tabGlyph(key), QString::fromLatin1(t.icon)), build};
    }
    auto *hub = new orvane_settings::OrvaneSettingsTabs(tabs, firstKey, kBreakWidth, kSideWidth, kContentWidth);
    hub->setObjectName(QStringLiteral("settings-hub"));
    return hub;
}

// ---- the screen

SettingsScreen::SettingsScreen(QString section, QWidget *parent)
    : KitPage(QStringLiteral("ormail-settings"), QString(), parent), section_(std::move(section)) {
    // As a child of the screen, the controller is deleted with it, which clears the QPointers the
    // pages and coroutines hold.
    ctl_ = new Ctl(this);
    connect(ctl_, &Ctl::changed, this, [this] {
        // load() already emits changed() while the constructor runs, before the texts are known.
        // That signal can be skipped, because localise() rebuilds from the controller's current
        // state anyway.
        if (localised_) rebuild();
    });
    framework::detach(ctl_->load(), QStringLiteral("mail settings"));
}

void SettingsScreen::localise(const L &l) {
    setTitle(l.t("set_title"));
    localised_ = true;
    rebuild();
}

// Replaces the whole body. Loading wins over held settings, and held settings win over an error,
// so the error view appears only when there is nothing to show.
void SettingsScreen::rebuild() {
    const L l = L::of(this);
    QString key = section_;
    // Keeps the user's place: after a save on the accounts tab the new hub opens on accounts
    // again, not on the section the screen was started with. Without a hub section_ applies.
    if (hub_) key = hub_->currentKey();
    QWidget *next = nullptr;
    if (ctl_->loading()) {
        next = new QWidget;
        next->setObjectName(QStringLiteral("settings-loading"));
        auto *col = new QVBoxLayout(next);
        col->addStretch(1);
        col->addWidget(new QBusyRing, 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (!ctl_->settings()) {
        QPointer<Ctl> c(ctl_);
        auto retry = [c] {
            if (c) framework::detach(c->load(), QStringLiteral("mail settings"));
        };
        if (ctl_->error()) next = new QError(ctl_->error(), retry);
        else next = new QError(std::make_exception_ptr(std::runtime_error(l.t("app_err_generic").toStdString())), retry);
    } else {
        hub_ = buildHub(ctl_, key, l);
        next = hub_;
    }
    // The first call has nothing to remove. Later the old view leaves the layout before the new
    // one enters, so the body never shows both.
    if (shown_) {
        body()->removeWidget(shown_);
        settings_rows::discard(shown_);
    }
    shown_ = next;
    body()->addWidget(shown_, 1);
}

} // namespace ormail_kit

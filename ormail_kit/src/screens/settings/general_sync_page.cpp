/*
 * Shows whether Google Contacts is connected, imports and exports contact files, and edits, saves
 * and syncs the CardDAV connection. localise lays out the page with two empty boxes, which
 * buildFiles and buildCardDav fill from the members; the coroutines change those members and call
 * the build method again to show the new state. loadCardDav is started by the constructor, so its
 * answer can come before the CardDAV box exists. cdBusy_ and fileBusy_ are separate, so a file
 * transfer does not hold up a CardDAV save. After a wait, the coroutines check a QPointer before
 * touching the page, which may have closed meanwhile.
 */
#include "ormail_kit/src/screens/settings/general_sync_page.h"

#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/contacts_files.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/general_guide_pages.h"
#include "ormail_kit/src/screens/settings/general_page_parts.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/flow_layout.h"
#include "framework/task.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormail_kit {

namespace rows = settings_rows;
using general_parts::gap;
using general_parts::muted;
using general_parts::outlined;

SyncPage::SyncPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent)
    : KitPage(QStringLiteral("settings-sync"), QString(), parent), ctl_(std::move(ctl)) {
    auto field = [](const char *name) {
        auto *f = new QLineEdit;
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    // The three fields are made once here rather than in buildCardDav, so loadCardDav can write
    // into them before any form is on screen.
    url_ = field("sync-cd-url");
    user_ = field("sync-cd-user");
    password_ = field("sync-cd-password");
    for (QLineEdit *f : {url_, user_, password_}) {
        // As hidden children of the page the fields have an owner while no form holds them.
        // buildCardDav returns them to this state before it clears its box.
        f->setParent(this);
        f->hide();
    }
    // Starts at once, without waiting for localise. If the reply comes first, it is kept in the
    // members and the first buildCardDav shows it.
    framework::detach(loadCardDav(), QStringLiteral("mail carddav"));
}

void SyncPage::localise(const L &l) {
    setTitle(l.t("set_tab_sync"));
    QVBoxLayout *col = general_parts::scrollingColumn(this);
    // A copy of the settings as they are now, so the Google pill and address below show the state
    // at the time of this call. With no controller or no settings loaded, the default Settings
    // stand in.
    const Settings s = ctl_ && ctl_->settings() ? *ctl_->settings() : Settings{};

    // Google Contacts.
    col->addWidget(rows::label(l.t("gc_title"), 8));
    col->addWidget(rows::hint(l.t("set_gc_hint"), 4));
    auto *google = new general_parts::Framed;
    auto *g = new QVBoxLayout(google);
    g->setContentsMargins(14, 12, 14, 12);
    g->setSpacing(8);
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    auto *users = new QLabel;
    users->setPixmap(QPixmap::fromImage(iconImage(QStringLiteral("users"), 18, QColor(0x5F, 0x63, 0x68), 2.0)));
    status->addWidget(users);
    QWidget *pill = s.googleConnected ? rows::pill(l.t("app_connected"), QColor(0xE6, 0xF4, 0xEA), QColor(0x18, 0x80, 0x38), QColor(0xB7, 0xE1, 0xC2))
                                      : rows::pill(l.t("app_not_connected"), QColor(0xF1, 0xF3, 0xF4), QColor(0x5F, 0x63, 0x68), QColor(0xDA, 0xDC, 0xE0));
    pill->setObjectName(QStringLiteral("sync-google-pill"));
    status->addWidget(pill);
    if (s.googleConnected && !s.googleEmail.isEmpty()) {
        auto *mail = muted(s.googleEmail, QStringLiteral("sync-google-email"));
        // Without wrapping, the address stays on one line, and the small minimum width lets the
        // label shrink in a narrow window instead of widening the page. Its stretch of 1 does what
        // addStretch does in the other branch: it takes the spare width, so the icon and pill stay
        // at the left.
        mail->setWordWrap(false);
        mail->setMinimumWidth(20);
        status->addWidget(mail, 1);
    } else {
        status->addStretch(1);
    }
    g->addLayout(status);
    g->addWidget(rows::plainLabel(l.t("app_google_web_hint"), QStringLiteral("sync-google-hint"), QStringLiteral("font-size: 13px;")));
    auto *connect = outlined(QStringLiteral("sync-google-connect"), s.googleConnected ? l.t("app_reconnect") : l.t("app_connect"),
                             QStringLiteral("external"));
    QObject::connect(connect, &QPushButton::clicked, this, [this] { rows::openWeb(this, webmailSettingsUrl()); });
    g->addWidget(connect, 0, Qt::AlignLeft);
    col->addWidget(gap(google, 10));

    // Import and export.
    col->addWidget(rows::label(l.t("app_sync_impexp"), 22));
    col->addWidget(rows::hint(l.t("app_sync_impexp_hint"), 4));
    auto *files = new QWidget;
    files_ = new QVBoxLayout(files);
    files_->setContentsMargins(0, 10, 0, 0);
    col->addWidget(files);

    // CardDAV.
    col->addWidget(rows::label(l.t("app_carddav_title"), 22));
    col->addWidget(rows::hint(l.t("set_carddav_hint"), 4));
    auto *cd = new QWidget;
    cardDavBox_ = new QVBoxLayout(cd);
    cardDavBox_->setContentsMargins(0, 10, 0, 0);
    cardDavBox_->setSpacing(0);
    col->addWidget(cd);
    col->addStretch(1);
    // Both boxes must exist by now, since each build method returns without doing anything while
    // its box is null.
    buildFiles();
    buildCardDav();
}

// Builds the button row anew from fileBusy_. importFile and exportAs call it once after setting
// the flag, which disables the buttons and shows the bar, and once after clearing it.
void SyncPage::buildFiles() {
    if (!files_) return;
    general_parts::clear(files_);
    const L l = L::of(this);
    auto *rowBox = new QWidget;
    auto *row = new framework::FlowLayout(rowBox, 8);
    struct Button {
        const char *name, *text, *icon, *format;
    };
    for (const Button &b : {Button{"sync-import", "app_sync_import", "download", nullptr},
                            Button{"sync-export-vcf", "app_sync_export_vcf", "archive", "vcf"},
                            Button{"sync-export-csv", "app_sync_export_csv", "archive", "csv"}}) {
        auto *button = outlined(QString::fromLatin1(b.name), l.t(b.text), QString::fromLatin1(b.icon));
        button->setEnabled(!fileBusy_);
        // An import has no format, so a null one becomes an empty string, and the click handler
        // takes empty to mean import. For "vcf" or "csv" it calls exportAs with that text.
        const QString format = b.format ? QString::fromLatin1(b.format) : QString();
        QObject::connect(button, &QPushButton::clicked, this, [this, format] {
            if (format.isEmpty()) framework::detach(importFile(), QStringLiteral("mail contacts import"));
            else framework::detach(exportAs(format), QStringLiteral("mail contacts export"));
        });
        row->addWidget(button);
    }
    files_->addWidget(rowBox);
    if (fileBusy_) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("sync-file-busy"));
        // A range of 0 to 0 makes QProgressBar show a moving busy bar without a percentage, as no
        // progress is reported here.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        files_->addWidget(gap(bar, 8));
    }
}

// Shows one of three states of cardDav_: no value yet gives the busy ring, false gives the box
// that leads to the webmail, and true gives the form. The form also depends on configured_,
// lastSync_ and cdBusy_, so a change to one of these shows only after another call.
void SyncPage::buildCardDav() {
    if (!cardDavBox_) return;
    // The fields keep their text across rebuilds.
    for (QLineEdit *f : {url_, user_, password_}) {
        // The fields must leave the old form before clear empties the box, or they would go with
        // it and the three member pointers would dangle.
        f->hide();
        f->setParent(this);
    }
    general_parts::clear(cardDavBox_);
    const L l = L::of(this);
    if (!cardDav_) {
        auto *ring = new QBusyRing;
        ring->setObjectName(QStringLiteral("sync-cd-loading"));
        cardDavBox_->addWidget(ring, 0, Qt::AlignHCenter);
        return;
    }
    if (!*cardDav_) {
        auto *box = new general_parts::Framed;
        box->setObjectName(QStringLiteral("sync-cd-web"));
        auto *c = new QVBoxLayout(box);
        c->setContentsMargins(14, 12, 14, 12);
        c->setSpacing(8);
        c->addWidget(rows::plainLabel(l.t("app_carddav_web"), QStringLiteral("sync-cd-web-text"), QStringLiteral("font-size: 13px;")));
        auto *open = outlined(QStringLiteral("sync-cd-open"), l.t("app_open_in_browser"), QStringLiteral("external"));
        QObject::connect(open, &QPushButton::clicked, this, [this] { rows::openWeb(this, webmailSettingsUrl()); });
        c->addWidget(open, 0, Qt::AlignLeft);
        cardDavBox_->addWidget(box);
        return;
    }
    url_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    cardDavBox_->addWidget(rows::text(l.t("app_carddav_url"), url_,
                                      {.hintText = QStringLiteral("https://contacts.icloud.com/123456789/carddavhome/card/"),
                                       .enabled = !cdBusy_, .email = true, .gapAbove = 0}));
    cardDavBox_->addWidget(rows::text(l.t("imap_user"), user_, {.hintText = l.t("set_carddav_user_ph"), .enabled = !cdBusy_, .email = true}));
    // With a connection already configured, the empty password field carries a different hint. The
    // password is not filled in by loadCardDav, so an empty field does not mean that none is
    // stored.
    cardDavBox_->addWidget(rows::text(l.t("password"), password_,
                                      {.hintText = configured_ ? l.t("app_carddav_keep") : l.t("app_carddav_pass_ph"), .obscured = true,
                                       .enabled = !cdBusy_}));
    // The fields were hidden explicitly when they were taken out of the old form, and an
    // explicitly hidden widget stays hidden when its new parent is shown.
    for (QLineEdit *f : {url_, user_, password_}) f->show();
    auto *buttonRow = new QWidget;
    auto *buttons = new framework::FlowLayout(buttonRow, 8);
    auto *save = new QPushButton(l.t("save"));
    save->setObjectName(QStringLiteral("sync-cd-save"));
    save->setProperty("ormailRole", QStringLiteral("elevated"));
    save->setStyleSheet(QStringLiteral("min-height: 36px; max-height: 36px; padding: 0 22px; border-radius: 18px;"));  // its own height
    save->setFixedHeight(36);
    save->setEnabled(!cdBusy_);
    QObject::connect(save, &QPushButton::clicked, this, [this] { framework::detach(cdSave(), QStringLiteral("mail carddav save")); });
    buttons->addWidget(save);
    auto *sync = outlined(QStringLiteral("sync-cd-sync"), l.t("set_carddav_sync_now"), QStringLiteral("refresh"));
    // A sync needs a connection the server reports as configured, so the button stays off until
    // loadCardDav has read that, also straight after the first save.
    sync->setEnabled(configured_ && !cdBusy_);
    QObject::connect(sync, &QPushButton::clicked, this, [this] { framework::detach(cdSync(), QStringLiteral("mail carddav sync")); });
    buttons->addWidget(sync);
    // lastSync_ counts milliseconds since the epoch. Zero means no sync is known, and the label is
    // left out instead of showing a date in 1970.
    if (lastSync_ > 0) {
        auto *last = muted(l.t("set_carddav_last") + longDate(l, QDateTime::fromMSecsSinceEpoch(lastSync_)), QStringLiteral("sync-cd-last"), 11.5);
        last->setWordWrap(false);
        last->setMinimumHeight(36);
        buttons->addWidget(last);
    }
    buttons->setContentsMargins(0, 14, 0, 0);
    cardDavBox_->addWidget(buttonRow);
}

// Reads the stored connection and rebuilds the form. Any exception, whether from the request or
// from reading the reply, sets cardDav_ to false and so leads to the webmail box. Because errors
// end here, cdSave and cdSync can await it without their own catch running for them.
QCoro::Task<void> SyncPage::loadCardDav() {
    QPointer<SyncPage> self(this);
    try {
        auto reading = AppState::I().api().get(QStringLiteral("carddav"));
        const Json reply = co_await std::move(reading);
        if (!self) co_return;
        cardDav_ = true;
        // This replaces what the fields hold. cdSave and cdSync call this method too, so after
        // them the fields show what the server returned, not what was typed.
        url_->setText(_s(member(reply, "url")));
        user_->setText(_s(member(reply, "user")));
        // The type is tested first because get<bool> throws on another type. A missing value, or a
        // number such as 1, therefore counts as not configured instead of failing the whole load.
        configured_ = member(reply, "configured").is_boolean() && member(reply, "configured").get<bool>();
        lastSync_ = _i(member(reply, "lastSync"));
    } catch (...) {
        if (!self) co_return;
        cardDav_ = false;
    }
    buildCardDav();
}

// Saves the three fields, then reads the connection back. The guard makes a second call during a
// running save or sync return at once, as both share cdBusy_.
QCoro::Task<void> SyncPage::cdSave() {
    if (cdBusy_) co_return;
    QPointer<SyncPage> self(this);
    cdBusy_ = true;
    buildCardDav();
    try {
        PostOptions options;
        // The address and user are trimmed, but the password goes as typed, since spaces can
        // belong to it.
        options.json = Json{{"url", url_->text().trimmed().toStdString()},
                            {"user", user_->text().trimmed().toStdString()},
                            {"password", password_->text().toStdString()}};
        auto posting = AppState::I().api().post(QStringLiteral("carddav/save"), std::move(options));
        co_await std::move(posting);
        // The password is cleared only after the post succeeded. When it throws, this line is
        // skipped and the typed password stays for another try.
        if (self) password_->clear();
        if (self) {
            // cdBusy_ is still set during this reload, so the rebuild at its end keeps the form
            // disabled until the flag is cleared below.
            auto loading = self->loadCardDav();
            co_await std::move(loading);
        }
        if (self) toast(self, L::of(self).t("set_carddav_saved"));
    } catch (...) {
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    // Placed after the catch so that success and failure both reach it. Without it the form would
    // stay disabled and later saves and syncs would return at once.
    cdBusy_ = false;
    buildCardDav();
}

QCoro::Task<void> SyncPage::cdSync() {
    if (cdBusy_) co_return;
    QPointer<SyncPage> self(this);
    cdBusy_ = true;
    buildCardDav();
    try {
        PostOptions options;
        options.json = Json{{"push", false}};
        auto posting = AppState::I().api().post(QStringLiteral("carddav/sync"), std::move(options));
        const Json reply = co_await std::move(posting);
        // pulled refers to data looked up in reply, so the two counts are read out before the
        // reload. With added 3 and updated 2, the message joins "CardDAV: ", 3, gc_result_b, 2 and
        // gc_result_c.
        const Json &pulled = member(reply, "pulled");
        const qint64 added = _i(member(pulled, "added"));
        const qint64 updated = _i(member(pulled, "updated"));
        if (self) {
            auto loading = self->loadCardDav();
            co_await std::move(loading);
        }
        if (self) {
            const L l = L::of(self);
            toast(self, QStringLiteral("CardDAV: ") + QString::number(added) + l.t("gc_result_b") + QString::number(updated) + l.t("gc_result_c"));
            AppState::I().bump();
        }
    } catch (...) {
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    cdBusy_ = false;
    buildCardDav();
}

// The format is taken by value because the coroutine outlives the click, and buildFiles replaces
// the button whose handler passed it in.
QCoro::Task<void> SyncPage::exportAs(QString format) {
    if (fileBusy_) co_return;
    QPointer<SyncPage> self(this);
    const L l = L::of(this);
    fileBusy_ = true;
    buildFiles();
    ContactsExport what;
    what.format = format;
    what.fileName = exportFileName(format);
    what.subject = QStringLiteral("OrMail · ") + (ctl_ && ctl_->settings() ? ctl_->settings()->email : QString());
    what.saveTitle = l.t("q5_att_save_title");
    // An export whose page closed ends without the share sheet.
    what.wanted = [self] { return !self.isNull(); };
    try {
        auto exporting = ContactsFiles::exportAndShare(std::move(what));
        const bool handedOn = co_await std::move(exporting);
        // A false result means the file was not handed on, so no success message appears; it is
        // not treated as an error.
        if (self && handedOn) toast(self, l.t("app_sync_exported"));
    } catch (...) {
        if (self) toast(self, errText(l, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    fileBusy_ = false;
    buildFiles();
}

QCoro::Task<void> SyncPage::importFile() {
    if (fileBusy_) co_return;
    QPointer<SyncPage> self(this);
    const std::optional<QString> path = ContactsFiles::pick(this, platform::FileKind::Any);
    // No path means no file was picked. The page is checked too, as it may have closed while the
    // picker was open. fileBusy_ is set only after this, so a cancelled pick leaves the buttons as
    // they were.
    if (!path || !self) co_return;
    const L l = L::of(this);
    fileBusy_ = true;
    buildFiles();
    try {
        auto importing = ContactsFiles::importFile(*path);
        const ContactsImported counts = co_await std::move(importing);
        // Runs before the page check because the contacts have been imported even if this page has
        // closed since.
        AppState::I().bump();
        if (self) toast(self, ContactsFiles::importedText(l, counts));
    } catch (...) {
        if (self) toast(self, errText(l, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    fileBusy_ = false;
    buildFiles();
}

} // namespace ormail_kit

/*
 * Draws a user's connection-location page from one preferences reply kept in prefs_. That member
 * starts empty and is filled by _load(); rebuild() then turns it into a spinner, an error text or
 * the settings tabs. Switching the recording and deleting the history each store the server's
 * reply as the new prefs_ and rebuild, so the page shows what the server accepted and not what was
 * clicked. The tabs are kept across rebuilds unless the team permission changes, while the status
 * tab is emptied and refilled. The coroutines hold a QPointer to the page, since it can be closed
 * while they wait.
 */
#include "zelto/screens/location/location_settings_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/location.h"
#include "zelto/core/location_time_text.h"
#include "zelto/core/precise_location.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/location/team_location_screen.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/location_history.h"
#include "zelto/widgets/location_log.h"
#include "zelto/widgets/toast.h"
#include "zelto/widgets/zelto_map.h"

#include "framework/task.h"
#include "orvane_settings/settings_tabs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

using json_fields::at;
using json_fields::has;

QString settingsLastTitle() { return zelto::tr("Último registro", "最後の記録", "Last record"); }
QString settingsNoRecords() { return zelto::tr("Nenhum registro ainda.", "まだ記録はありません。", "No records yet."); }

QLabel *settingsLabel(const QString &text, int px, const QColor &color, QFont::Weight w = QFont::Normal) {
    auto *l = new QLabel(text);
    l->setFont(kitFont(px, w));
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// Only a boolean false counts as a refusal. A reply without "ok", or with another type there,
// passes as accepted.
bool settingsOkFalse(const Json &reply) { return at(reply, "ok").is_boolean() && !at(reply, "ok").get<bool>(); }

// Yields nothing unless "last" is an object with at least one field, so callers can tell "no
// record" from a record that has only an IP.
std::optional<LocationLogItem> settingsLast(const Json &prefs) {
    const Json &last = at(prefs, "last");
    if (!last.is_object() || last.empty()) return std::nullopt;
    return LocationLogItem(last);
}

} // namespace

LocationSettingsScreen::LocationSettingsScreen(std::optional<QString> initialTab, QWidget *parent)
    : QWidget(parent), initialTab_(std::move(initialTab)) {
    setObjectName(QStringLiteral("location-settings"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto *bar = new QAppBar(zelto::tr("Localização", "位置情報", "Location"));
    bar->setObjectName(QStringLiteral("app-bar"));
    locationWhiteBar(bar);
    column_->addWidget(bar);
    // prefs_ and message_ are both empty at this point, so this pass shows the spinner, which
    // stays until _load() gets its answer.
    rebuild();
    framework::detach(_load(), QStringLiteral("location settings"));
}

// Fetches the preferences and redraws the whole page. It leaves message_ alone on success, so the
// "turned on" text set by _toggle() survives the reload that follows it.
QCoro::Task<void> LocationSettingsScreen::_load() {
    QPointer<LocationSettingsScreen> self(this);
    try {
        const Json reply = co_await LocationApi::prefs();
        if (!self) co_return;
        self->prefs_ = reply;
        self->rebuild();
        // history_ is null until the builder of the history tab has run, so the list is refreshed
        // only when there is one.
        if (self->history_) framework::detach(self->history_->_load(), QStringLiteral("location history"));
    } catch (const std::exception &) {
        if (!self) co_return;
        // Before the first reply this text takes the place of the spinner. Once a reply is held,
        // the tabs stay and the text appears inside the status card.
        self->message_ = zelto::tr("Não foi possível carregar.", "読み込めませんでした。", "Could not load.");
        self->rebuild();
    }
}

// Asks for location access when switching on, saves the choice, and redraws. The checkbox has
// already flipped by itself on the click, so a refusal or a failed save has to redraw it from
// prefs_, which still holds the accepted value.
QCoro::Task<void> LocationSettingsScreen::_toggle(bool on) {
    if (busy_) co_return;
    QPointer<LocationSettingsScreen> self(this);
    if (on) {
        const bool allowed = co_await LocationAccess::ensure(QPointer<QWidget>(this), LocationPurpose::Connection);
        if (!self || !allowed) {
            if (self) self->rebuildStatus();  // the switch shows the old value
            co_return;
        }
    }
    busy_ = true;
    // With busy_ set, the redrawn switch is disabled until the end of this method, which keeps
    // another click from starting a second save.
    rebuildStatus();
    try {
        const Json reply = co_await LocationApi::savePrefs(on);
        // A 2xx reply holding "ok": false is a refusal: nothing changed.
        if (settingsOkFalse(reply)) throw std::runtime_error("refused");
        // The recording follows the accepted change even when the page was
        // left before the answer came: switched off means no more pings.
        ConnectionLocation::I().setEnabledLocally(on);
        if (!self) co_return;
        self->prefs_ = reply;
        self->message_ = on ? zelto::tr("Localização de conexão ligada.", "接続位置の記録をオンにしました。",
                                 "Connection location turned on.")
                            : zelto::tr("Localização de conexão desligada — nada mais é registrado.",
                                 "接続位置の記録をオフにしました。今後は記録されません。",
                                 "Connection location turned off — nothing else is recorded.");
        self->rebuild();
        if (on) {
            // The reload waits for tick(), so the last record shown comes from preferences fetched
            // after it.
            co_await ConnectionLocation::I().tick();
            if (!self) co_return;
            co_await self->_load();
        }
    } catch (const std::exception &) {
        if (self) self->message_ = zelto::tr("Não foi possível salvar.", "保存できませんでした。", "Could not save.");
    }
    // Success and failure meet here. When savePrefs() fails, prefs_ was not replaced: with
    // "enabled" false, a click to switch on ends with message_ set and a new checkbox drawn
    // unchecked.
    if (!self) co_return;
    self->busy_ = false;
    self->rebuild();
}

// Reached through the callback given to the history view. Nothing is sent until the user confirms,
// and a page closed while the dialog is open counts as a no.
QCoro::Task<void> LocationSettingsScreen::_deleteAll() {
    QPointer<LocationSettingsScreen> self(this);
    const bool sure = co_await confirmDialog(this,
                                             zelto::tr("Apagar todo o seu histórico de localização? Isso não pode ser desfeito.",
                                                "位置情報の履歴をすべて削除しますか？元に戻せません。",
                                                "Delete all of your location history? This cannot be undone."),
                                             zelto::tr("Apagar", "削除", "Delete"), true);
    if (!self || !sure) co_return;
    try {
        const Json reply = co_await LocationApi::deleteHistory();
        if (!self) co_return;
        if (settingsOkFalse(reply)) throw std::runtime_error("refused");
        // The reply doubles as the new preferences: besides the "deleted" count, the rebuild reads
        // "last", the policy and the team permission from it.
        self->prefs_ = reply;
        const QString n = QString::number(asInt(at(reply, "deleted")));
        self->message_ = zelto::tr(n + " registro(s) apagado(s).", n + "件を削除しました。", n + " record(s) deleted.");
        self->rebuild();
    } catch (const std::exception &) {
        // Both a refusal and a failed request end here, with prefs_ and message_ as they were. The
        // toast uses nothing of the page, so it needs no test of self.
        toast(zelto::tr("Não foi possível apagar.", "削除できませんでした。", "Could not delete."));
    }
}

// Only crossing kWideFrom changes the status layout, so only that rebuilds it. Going from 880 to
// 920 pixels does; going from 920 to 1000 does not. statusWidth_ starts at -1, which counts as
// narrow.
void LocationSettingsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if ((statusWidth_ >= kWideFrom) != (width() >= kWideFrom)) rebuildStatus();
}

void LocationSettingsScreen::rebuild() {
    // prefs_ is never emptied after a reply is stored, so this branch runs only before the first
    // successful load, when no tabs exist yet. message_ decides between the error text and the
    // spinner.
    if (!prefs_) {
        if (body_) {
            column_->removeWidget(body_);
            body_->deleteLater();
        }
        auto *holder = new QWidget;
        auto *c = new QVBoxLayout(holder);
        if (!message_.isEmpty()) {
            auto *e = settingsLabel(message_, 13, palette::kSlate);
            e->setObjectName(QStringLiteral("loc-settings-error"));
            e->setAlignment(Qt::AlignCenter);
            c->addWidget(e, 0, Qt::AlignCenter);
        } else {
            auto *s = new Spinner(22, palette::kPrimaryBright);
            s->setObjectName(QStringLiteral("loc-settings-spinner"));
            c->addWidget(s, 0, Qt::AlignCenter);
        }
        body_ = holder;
        column_->addWidget(body_, 1);
        return;
    }
    const bool team = asBool(at(*prefs_, "can_view_team"));
    // Replacing the tabs would throw away the selected tab and the history list, so they are made
    // again only when there are none or the team permission has changed. Other changes reach the
    // page through rebuildStatus() below.
    if (!tabs_ || team != tabsWithTeam_) {
        if (body_) {
            column_->removeWidget(body_);
            body_->deleteLater();
        }
        tabsWithTeam_ = team;
        QList<orvane_settings::OrvaneSettingsTab> list;
        list << orvane_settings::OrvaneSettingsTab{
            QStringLiteral("status"), zelto::tr("Status e política", "ステータスとポリシー", "Status & policy"), QIcon(), [this] {
                auto *host = new QWidget;
                host->setObjectName(QStringLiteral("loc-status-tab"));
                auto *l = new QVBoxLayout(host);
                l->setContentsMargins(0, 0, 0, 0);
                // This must be set before the call below, which returns at once without a host.
                statusHost_ = host;
                rebuildStatus();
                return host;
            }};
        list << orvane_settings::OrvaneSettingsTab{
            QStringLiteral("history"), zelto::tr("Meu histórico", "自分の履歴", "My history"), QIcon(), [this] {
                // The weak pointer turns the view's delete callback into a no-op when the page is
                // already gone. The confirmation and the request stay in _deleteAll().
                QPointer<LocationSettingsScreen> self(this);
                auto *view = new LocationHistoryView(std::nullopt, [self]() -> QCoro::Task<void> {
                    if (self) co_await self->_deleteAll();
                });
                history_ = view;
                return static_cast<QWidget *>(view);
            }};
        // Passing true embeds the team screen, so it makes no app bar of its own under the one of
        // this page.
        if (team)
            list << orvane_settings::OrvaneSettingsTab{QStringLiteral("team"), zelto::tr("Equipe", "チーム", "Team"), QIcon(),
                                                       [] { return static_cast<QWidget *>(new TeamLocationScreen(true, QString())); }};
        tabs_ = new orvane_settings::OrvaneSettingsTabs(list, initialTab_.value_or(QString()), 720, 232, 4000);
        body_ = tabs_;
        column_->addWidget(body_, 1);
    }
    rebuildStatus();
}

// Clears the status tab and builds it again from prefs_, message_ and busy_. It does nothing until
// both the tab's host and a reply exist, so callers need not check.
void LocationSettingsScreen::rebuildStatus() {
    if (!statusHost_ || !prefs_) return;
    statusWidth_ = width();
    auto *layout = statusHost_->layout();
    // takeAt() hands over the layout item but not its widget, so each is released separately. The
    // widget is hidden at once because deleteLater() acts only when the event loop runs. An
    // immediate delete could destroy the checkbox inside its own clicked signal, since _toggle()
    // redraws the tab before its first wait when switching off.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The card keeps its own height at the top of the scrolling list.
    auto scrolled = [](QWidget *content) {
        auto *holder = new QWidget;
        auto *c = new QVBoxLayout(holder);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(content);
        c->addStretch(1);
        auto *scroll = new QScrollArea;
        // Lets the content follow the width of the viewport, so its wrapped labels reflow instead
        // of keeping their first width.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(holder);
        return scroll;
    };
    if (width() < kWideFrom) {
        layout->addWidget(scrolled(_statusMain()));
        return;
    }
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("loc-status-row"));
    row->setMaximumWidth(1280);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(scrolled(_statusMain()), 5);
    h->addWidget(lastRecordCard(), 4, Qt::AlignTop);
    auto *centre = new QWidget;
    auto *c = new QHBoxLayout(centre);
    c->setContentsMargins(0, 0, 0, 0);
    // The row is as tall as the page, so the status card's list scrolls in the
    // whole height whatever the height of the card beside it.
    c->addWidget(row, 0, Qt::AlignHCenter);
    layout->addWidget(centre);
}

// Builds the status card. It dereferences prefs_ without a test and relies on rebuildStatus()
// having checked it. Fields absent from the reply fall back to 15 minutes and 30 days, so the
// texts still have numbers.
QWidget *LocationSettingsScreen::_statusMain() {
    const Json &p = *prefs_;
    const QString n = QString::number(asInt(at(p, "interval_min"), 15));
    const QString d = QString::number(asInt(at(p, "retention_days"), 30));
    const QString s = ConnectionLocation::systemLocationName();
    const bool company = asStr(at(p, "policy")) == u"company";
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setSpacing(10);
    col->addWidget(settingsLabel(zelto::tr("Localização de conexão", "接続位置の記録", "Connection location"), 16, palette::kInk, QFont::DemiBold));
    // Under the company policy no switch is created, so _toggle() cannot be started from this
    // card. Any other policy value, an absent one included, gets the text with the switch.
    if (company) {
        auto *pill = new Pill(zelto::tr("Ativa — política da empresa", "有効 — 会社のポリシー", "On — company policy"),
                              QColor(0x15, 0x80, 0x3D), QColor(0xDC, 0xFC, 0xE7));
        pill->setObjectName(QStringLiteral("loc-company"));
        col->addWidget(pill, 0, Qt::AlignLeft);
        col->addWidget(settingsLabel(
            zelto::tr("Nos apps de computador (Windows, Mac baixado do site e Linux), no navegador e no chat flutuante do REVAVE, a "
               "localização de conexão é registrada automaticamente para todos da empresa: ao entrar e a cada " + n +
                   " min enquanto o ZELTO está aberto. É regra da empresa (você aceitou ao entrar) e não tem como desligar "
                   "aqui. No celular e no Mac instalado pela App Store continua opcional, por regra da Apple e do Google. "
                   "Usamos " + s + " (a posição do aparelho, com a precisão dele) quando está ligada e permitida; se não, "
                   "registramos só o IP da conexão.",
               "パソコンのアプリ（Windows、サイトからダウンロードした Mac 版、Linux）、ブラウザ、REVAVE のフローティングチャットでは、"
               "会社の全員の接続位置を自動で記録します（ログイン時と、ZELTO を開いている間" + n +
                   "分ごと）。会社のルールのため（ログイン時に同意済み）、ここではオフにできません。スマートフォンと App Store から"
                   "インストールした Mac 版は、Apple・Google のルールにより、引き続き任意です。" + s +
                   "がオンで許可されている場合はそれ（端末の位置と精度）を使い、そうでない場合は接続元の IP アドレスだけを記録します。",
               "In the desktop apps (Windows, Mac downloaded from our site and Linux), the browser and the REVAVE floating "
               "chat, connection location is recorded automatically for everyone in the company: when you sign in and every " +
                   n + " min while ZELTO is open. It is a company rule (you accepted it when signing in) and cannot be "
                   "turned off here. On phones and on the Mac installed from the App Store it stays optional, because of "
                   "Apple and Google rules. We use " + s + " (the device position, with its accuracy) when it is on and "
                   "allowed; otherwise we record only the connection IP."),
            13, palette::kSlate));
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(settingsLabel(
                           zelto::tr("A cada " + n + " min, enquanto o ZELTO está aberto e em uso, registramos sua localização (a "
                                              "posição do GPS do aparelho, com a precisão dele, e a cidade) para a empresa "
                                              "saber de onde você se conecta. Não é rastreamento em tempo real e não roda "
                                              "com o app fechado. Você pode desligar quando quiser.",
                              "ZELTO を開いて使っている間、" + n +
                                  "分ごとに位置（端末のGPSの位置と精度、市区町村）を記録し、どこから接続しているかを会社が確認"
                                  "できるようにします。リアルタイムの追跡ではなく、アプリを閉じている間は動きません。いつでもオフにできます。",
                              "Every " + n + " min, while ZELTO is open and in use, we record your location (the device "
                                             "GPS position with its accuracy, and the city) so the company knows where you "
                                             "connect from. This is not real-time tracking and does not run with the app "
                                             "closed. You can turn it off any time."),
                           13, palette::kSlate),
                       1);
        auto *sw = new QCheckBox;
        sw->setObjectName(QStringLiteral("loc-switch"));
        sw->setChecked(asBool(at(p, "enabled")));
        sw->setEnabled(!busy_);
        // clicked comes from the user and not from setChecked(), so filling in the saved value
        // above does not start a save.
        connect(sw, &QCheckBox::clicked, this,
                [this](bool checked) { framework::detach(_toggle(checked), QStringLiteral("location switch")); });
        row->addWidget(sw, 0, Qt::AlignTop);
        col->addLayout(row);
    }
    col->addWidget(settingsLabel(zelto::tr("Quem vê: você e os administradores da empresa. Os registros são apagados sozinhos "
                                    "depois de " + d + " dias.",
                                    "閲覧できるのは、あなたと会社の管理者です。記録は" + d + "日後に自動で削除されます。",
                                    "Who can see it: you and your company administrators. Records are deleted "
                                    "automatically after " + d + " days."),
                                 11, palette::kSlateLight));
    // message_ is not cleared after being drawn, so the last result stays on the card until
    // another text replaces it.
    if (!message_.isEmpty()) {
        auto *m = settingsLabel(message_, 12, QColor(0x16, 0x65, 0x34));
        m->setObjectName(QStringLiteral("loc-settings-message"));
        m->setStyleSheet(QStringLiteral("background:#F0FDF4;border-radius:8px;padding:8px;"));
        col->addWidget(m);
    }
    const auto last = settingsLast(p);
    QString line = settingsNoRecords();
    if (last) {
        const QString near = last->nearText(), when = whenText(last->createdAt());
        line = zelto::tr("Último registro: " + near + " · " + when, "最後の記録：" + near + " · " + when,
                  "Last record: " + near + " · " + when);
    }
    auto *l = settingsLabel(line, 12, palette::kSlate);
    l->setObjectName(QStringLiteral("loc-last-line"));
    col->addWidget(l);
    auto *card = new QCard(box, QMargins(12, 12, 12, 12), QMargins(12, 12, 12, 12));
    card->setObjectName(QStringLiteral("loc-status-card"));
    return card;
}

// Shows the last record on a map when it has a position. Otherwise the text tells the two other
// cases apart: a record that has only an IP, and no record at all.
QWidget *LocationSettingsScreen::lastRecordCard() {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->addWidget(settingsLabel(settingsLastTitle(), 14, palette::kInk, QFont::DemiBold));
    const auto last = settingsLast(*prefs_);
    if (last && !last->isIpOnly()) {
        MapPin pin;
        pin.id = QString::number(last->id());
        pin.point = map::LatLng{last->lat(), last->lng()};
        pin.accuracyM = last->accuracyM();
        if (const auto &user = Session::I().user()) {
            pin.name = user->name;
            pin.avatarUrl = user->avatarUrl;
        }
        pin.active = true;
        pin.isMine = true;
        auto *map = new ZeltoMap(ZeltoMap::Inputs{{pin}, true, 320, settingsLastTitle(), std::nullopt});
        map->setObjectName(QStringLiteral("status-map"));
        map->setMinimumHeight(320);
        col->addWidget(map);
    } else {
        auto *empty = new EmptyState(last ? zelto::tr("Último registro só pelo IP (sem posição).", "最後の記録は IP のみ（位置なし）。",
                                               "Last record by IP only (no position).")
                                          : settingsNoRecords());
        empty->setObjectName(QStringLiteral("loc-last-empty"));
        col->addWidget(empty);
    }
    return new QCard(box, QMargins(12, 12, 12, 12), QMargins(0, 12, 12, 12));
}

} // namespace zelto

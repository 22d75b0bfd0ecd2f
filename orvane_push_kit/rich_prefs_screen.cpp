/*
 * Draws a page of notification switches from one JSON document and sends each flip back through a
 * host callback. Loading, error and saving state live in members, and rebuild() redraws the body
 * from them, so a state change shows once rebuild() has run after it. _load fills doc_; _apply
 * edits a copy, shows it at once, then takes the host's reply or puts the former document back.
 * Both are coroutines that may outlive the page, so they test a QPointer after the await before
 * touching members again.
 */
#include "orvane_push_kit/rich_prefs_screen.h"

#include "orvane_push_kit/push_widgets.h"

#include "framework/task.h"
#include "framework/toast_host.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace orvane_push_kit {

Q_LOGGING_CATEGORY(lcPushTypes, "orvane-push-kit.types")

namespace {

QString textOf(const Json &object, const char *key, const QString &fallback = {}) {
    return jsonText(object, key, fallback);
}

bool exactly(const Json &object, const char *key, bool value) { return jsonFlagIs(object, key, value); }

QString keyText(const Json &type) { return jsonKey(type); }

} // namespace

// pushPageFrame has to run first because rebuild() uses both title_ and body_. The first rebuild()
// already shows the busy bar, since _loading starts out true.
OrvaneNotificationTypesScreen::OrvaneNotificationTypesScreen(QString lang, Loader loader, Applier applier, QWidget *parent)
    : QWidget(parent), lang_(std::move(lang)), loader_(std::move(loader)), applier_(std::move(applier)) {
    setObjectName(QStringLiteral("rich-types-screen"));
    body_ = pushPageFrame(this, &title_, QMargins(0, 0, 0, 24), 0);
    rebuild();
    framework::detach(_load(), QStringLiteral("notification types load"));
}

// Trimming and lowercasing come first, so " PT-BR " gives "pt". After that the prefix alone
// counts: "jp" and "ja-JP" give "ja", while "fil", "es" and an empty code fall through to "en".
QString OrvaneNotificationTypesScreen::_lang() const {
    const QString c = lang_.trimmed().toLower();
    if (c.startsWith(QLatin1String("ja")) || c.startsWith(QLatin1String("jp"))) return QStringLiteral("ja");
    if (c.startsWith(QLatin1String("pt"))) return QStringLiteral("pt");
    return QStringLiteral("en");
}

QString OrvaneNotificationTypesScreen::_t(const char *pt, const char *ja, const char *en) const {
    const QString l = _lang();
    return QString::fromUtf8(l == QLatin1String("pt") ? pt : l == QLatin1String("ja") ? ja : en);
}

// Both catch branches leave `loaded` empty, so a loader that throws and a reply that is no object
// end in the same error state. A failure leaves doc_ as it was, but rebuild() tests _error before
// it draws the document.
QCoro::Task<void> OrvaneNotificationTypesScreen::_load() {
    QPointer<OrvaneNotificationTypesScreen> self(this);
    _loading = true;
    _error = false;
    rebuild();
    std::optional<Json> loaded;
    try {
        auto request = loader_(_lang());
        loaded = co_await std::move(request);
    } catch (const std::exception &e) {
        qCWarning(lcPushTypes) << "loading the notification types failed:" << e.what();
    } catch (...) {
        qCWarning(lcPushTypes) << "loading the notification types failed";
    }
    // The page may be destroyed during the await. `self` sits in the coroutine's frame and reads
    // null then, and no member may be touched any more.
    if (!self) co_return;
    _loading = false;
    if (loaded && loaded->is_object())
        doc_ = std::move(loaded);
    else
        _error = true;
    rebuild();
}

QCoro::Task<void> OrvaneNotificationTypesScreen::_apply(Json changes, std::optional<bool> general) {
    // Has to come before the snapshot: a second call would take the already changed document as
    // its `previous`, and a refusal would restore the wrong state.
    if (_saving) co_return;
    QPointer<OrvaneNotificationTypesScreen> self(this);
    const std::optional<Json> previous = doc_;
    Json copy = doc_ && doc_->is_object() ? *doc_ : Json::object();
    if (general) copy["general"] = *general;
    if (changes.is_object() && !changes.empty()) {
        if (auto it = copy.find("categories"); it != copy.end() && it->is_array())
            for (Json &type : *it) {
                if (!type.is_object()) continue;
                const std::string key = keyText(type).toStdString();
                // `changes` maps type keys to flags: {"msg": false} sets "enabled" to false on the
                // entry keyed "msg" and leaves the rest alone. A key that matches no entry changes
                // nothing here but still goes to the applier.
                if (auto change = changes.find(key); change != changes.end()) type["enabled"] = *change;
            }
    }
    // Set before rebuild(), which draws the rows disabled while _saving holds.
    _saving = true;
    doc_ = std::move(copy);
    rebuild();
    std::optional<Json> applied;
    try {
        auto request = applier_(general, changes.is_object() ? changes : Json::object(), _lang());
        applied = co_await std::move(request);
    } catch (const std::exception &e) {
        qCWarning(lcPushTypes) << "applying a notification change failed:" << e.what();
    } catch (...) {
        qCWarning(lcPushTypes) << "applying a notification change failed";
    }
    if (!self) co_return;
    _saving = false;
    if (applied && applied->is_object()) {
        // The reply replaces the document whole, so the applier has to answer with the full
        // document; a type it leaves out disappears from the page.
        doc_ = std::move(applied);
    } else {
        doc_ = previous;
        if (framework::ToastHost *host = framework::ToastHost::current()) {
            framework::SnackBar bar;
            bar.text = _t("Não foi possível salvar. Tente de novo.", "保存できませんでした。もう一度お試しください。",
                          "Could not save. Please try again.");
            bar.key = QStringLiteral("rich-save-error");
            host->showSnackBar(std::move(bar));
        }
    }
    rebuild();
}

void OrvaneNotificationTypesScreen::rebuild() {
    const Json labels = doc_ && doc_->is_object() && doc_->contains("labels") && doc_->at("labels").is_object()
                            ? doc_->at("labels")
                            : Json::object();
    title_->setText(textOf(labels, "title", _t("Notificações", "通知", "Notifications")));
    // Deferred deletion matters here: rebuild() can run from inside a row's own switch callback,
    // and the clicked widget must last until its handler returns.
    clearBody(body_);
    if (_loading) {
        addLoading(body_, QStringLiteral("rich-loading"));
        return;
    }
    if (_error || !doc_) {
        QPointer<OrvaneNotificationTypesScreen> self(this);
        addLoadError(body_, QStringLiteral("rich"),
                     _t("Não foi possível carregar. Verifique a conexão.", "読み込めませんでした。接続を確認してください。",
                        "Could not load. Check your connection."),
                     _t("Tentar de novo", "再試行", "Try again"), this, [self] {
                         if (self) framework::detach(self->_load(), QStringLiteral("notification types retry"));
                     });
        return;
    }
    _body(*doc_);
}

void OrvaneNotificationTypesScreen::_body(const Json &document) {
    const Json labels = document.contains("labels") && document.at("labels").is_object() ? document.at("labels") : Json::object();
    // On unless the document holds the flag false, so a missing "general" counts as on.
    const bool generalOn = !exactly(document, "general", false);
    QPointer<OrvaneNotificationTypesScreen> self(this);
    auto *general = new PushSwitchRow(textOf(labels, "general", _t("Todas as notificações", "すべての通知", "All notifications")),
                                      textOf(labels, "general_hint"), generalOn, !_saving, [self](bool value) {
                                          if (self)
                                              framework::detach(self->_apply(Json::object(), value),
                                                                QStringLiteral("notification general"));
                                      });
    general->setObjectName(QStringLiteral("rich-general"));
    QFont f = pushGrown(general->titleLabel()->font(), 1);
    f.setWeight(QFont::DemiBold);
    general->titleLabel()->setFont(f);
    body_->addWidget(general);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E2E8F0;border:none;"));
    body_->addWidget(line);
    const QString lockedNote = textOf(labels, "locked", _t("Sempre ligado", "常にオン", "Always on"));
    if (auto it = document.find("categories"); it != document.end() && it->is_array()) {
        for (const Json &type : *it) {
            if (!type.is_object()) continue;
            const bool locked = exactly(type, "locked", true);
            const QString key = keyText(type);
            QStringList parts;
            if (const QString d = textOf(type, "description"); !d.isEmpty()) parts << d;
            if (locked && !lockedNote.isEmpty()) parts << lockedNote;
            // A locked type shows on even while the general switch is off. Another type needs
            // both: with general off it is drawn off and disabled, yet its own "enabled" stays in
            // the document and shows again once general is back on.
            const bool on = locked || (generalOn && !exactly(type, "enabled", false));
            const bool enabled = !locked && generalOn && !_saving;
            auto *row = new PushSwitchRow(textOf(type, "label"), parts.join(QStringLiteral(" · ")), on, enabled,
                                          [self, key](bool value) {
                                              if (!self) return;
                                              // Sends just the flipped key and leaves `general` as
                                              // nullopt; the general row does the reverse, with an
                                              // empty object and a value.
                                              Json changes = Json::object();
                                              changes[key.toStdString()] = value;
                                              framework::detach(self->_apply(std::move(changes)),
                                                                QStringLiteral("notification type"));
                                          });
            row->setObjectName(QStringLiteral("rich-") + key);
            body_->addWidget(row);
        }
    }
    body_->addStretch(1);
}

} // namespace orvane_push_kit

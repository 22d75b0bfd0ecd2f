/*
 * Shows whether the device gets push and lets the user flip push and e-mail per category, with
 * several saves allowed under way at once. _load and _checkPerm run independently; each stores its
 * result and calls rebuild(), which redraws the body from the members. _toggle changes _prefs at
 * once and then awaits the backend; changes_ numbers the flips and lastTouch_ keeps the latest
 * number per switch, so a refusal can tell whether its switch was flipped again. The coroutines
 * can outlive the page and test a QPointer after an await before they use members again.
 */
#include "orvane_push_kit/settings_screen.h"

#include "orvane_push_kit/push_widgets.h"

#include "framework/task.h"
#include "framework/toast_host.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>

namespace orvane_push_kit {

Q_LOGGING_CATEGORY(lcPushKit, "orvane-push-kit")

namespace {

QString text(const Json &object, const char *key, const QString &fallback = {}) {
    return jsonText(object, key, fallback);
}

bool exactlyTrue(const Json &object, const char *key) { return jsonFlagIs(object, key, true); }

// The categories of a document: none unless it holds a list.
const Json &categoriesOf(const Json &document) {
    // A static empty array lets the function return a reference in every case. The result may
    // point into `document`, so a caller must keep that alive and unchanged while it iterates.
    static const Json none = Json::array();
    if (!document.is_object()) return none;
    auto it = document.find("categories");
    return it != document.end() && it->is_array() ? *it : none;
}

QString keyOf(const Json &category) { return jsonKey(category); }

// `document` with the channel of the category `key` set to `value`.
Json withChannel(Json document, const QString &key, const QString &channel, const Json &value) {
    if (!document.is_object()) return document;
    auto it = document.find("categories");
    if (it == document.end() || !it->is_array()) return document;
    // Keys are expected to be unique within a document: with duplicates this sets each match,
    // while channelOf reads the first one.
    for (Json &category : *it)
        if (category.is_object() && keyOf(category) == key) category[channel.toStdString()] = value;
    return document;
}

// The channel's value in the category `key`, none when absent.
std::optional<Json> channelOf(const Json &document, const QString &key, const QString &channel) {
    for (const Json &category : categoriesOf(document))
        if (category.is_object() && keyOf(category) == key) {
            // A missing channel gives nullopt instead of false, which lets _toggle remove the
            // member again on a refusal and not leave an explicit value behind.
            auto it = category.find(channel.toStdString());
            if (it != category.end()) return *it;
            return std::nullopt;
        }
    return std::nullopt;
}

QWidget *card(QWidget *content, const QString &name) {
    auto *frame = new QFrame;
    frame->setObjectName(name);
    // The leading dot limits the rule to plain QFrame objects. QLabel derives from QFrame, so a
    // bare "QFrame" selector would draw the border and background around the labels in the card as
    // well.
    frame->setStyleSheet(QStringLiteral(".QFrame{background:white;border:1px solid #E2E8F0;border-radius:12px;}"));
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(12, 12, 12, 12);
    box->addWidget(content);
    return frame;
}

} // namespace

OrvaneNotificationSettingsScreen::OrvaneNotificationSettingsScreen(std::shared_ptr<OrvanePushBackend> backend,
                                                                   QString lang, PermissionGetter permissionGetter,
                                                                   PermissionRequester permissionRequester,
                                                                   QWidget *parent)
    : QWidget(parent), backend_(std::move(backend)), lang_(std::move(lang)),
      permissionGetter_(std::move(permissionGetter)), permissionRequester_(std::move(permissionRequester)) {
    setObjectName(QStringLiteral("push-settings-screen"));
    body_ = pushPageFrame(this, &title_, QMargins(16, 8, 16, 24), 12);
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] { framework::detach(refresh(), QStringLiteral("push prefs refresh")); });
    rebuild();
    framework::detach(_load(), QStringLiteral("push prefs load"));
    // The permission read does not wait for the preferences. If it finishes first, its result is
    // stored and the busy bar stays; the device card appears once the load has ended.
    framework::detach(_checkPerm(), QStringLiteral("push permission"));
}

QString OrvaneNotificationSettingsScreen::title() const {
    if (_prefs && _prefs->is_object()) {
        auto it = _prefs->find("title");
        // Any string counts, even an empty one, which then shows as an empty header. The built-in
        // title is used when the member is missing or is no string.
        if (it != _prefs->end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    }
    return t().title();
}

QCoro::Task<void> OrvaneNotificationSettingsScreen::_load() {
    QPointer<OrvaneNotificationSettingsScreen> self(this);
    _loading = true;
    _error = false;
    rebuild();
    std::optional<Json> loaded;
    try {
        auto request = backend_->prefs();
        loaded = co_await std::move(request);
    } catch (const std::exception &e) {
        qCWarning(lcPushKit) << "loading the preferences failed:" << e.what();
    } catch (...) {
        qCWarning(lcPushKit) << "loading the preferences failed";
    }
    if (!self) co_return;
    _loading = false;
    // After a throw `loaded` is empty, so it takes the same path as a reply that is no object. A
    // failed reload keeps the former _prefs, but rebuild() shows the error view as long as _error
    // is set.
    if (loaded && loaded->is_object()) {
        _prefs = std::move(loaded);
    } else {
        _error = true;
    }
    rebuild();
}

QCoro::Task<void> OrvaneNotificationSettingsScreen::_checkPerm() {
    QPointer<OrvaneNotificationSettingsScreen> self(this);
    std::optional<PushPermissionStatus> status;
    try {
        // The getter passed by the host takes precedence; without one the shared OrvanePush
        // instance is asked.
        auto read = permissionGetter_ ? permissionGetter_() : OrvanePush::instance().permissionStatus();
        status = co_await std::move(read);
    } catch (...) {
        status = std::nullopt;  // unreadable: push unavailable
    }
    if (!self) co_return;
    permission_ = status;
    // Stays true from here on, so a later read leaves the current device card up until the new
    // status is in, without going back to the placeholder.
    _permChecked = true;
    rebuild();
}

QCoro::Task<void> OrvaneNotificationSettingsScreen::_enablePush() {
    QPointer<OrvaneNotificationSettingsScreen> self(this);
    try {
        // The request returns no status. The card follows from the _checkPerm afterwards, which
        // also runs when asking has thrown.
        auto ask = permissionRequester_ ? permissionRequester_() : OrvanePush::instance().requestPermission();
        co_await std::move(ask);
    } catch (...) {
        qCWarning(lcPushKit) << "asking for push permission failed";
    }
    if (!self) co_return;
    auto check = _checkPerm();
    co_await std::move(check);
}

QCoro::Task<void> OrvaneNotificationSettingsScreen::refresh() {
    QPointer<OrvaneNotificationSettingsScreen> self(this);
    auto load = _load();
    co_await std::move(load);
    // The page can go away during the load, and calling _checkPerm on it would then use a
    // destroyed object.
    if (!self) co_return;
    auto check = _checkPerm();
    co_await std::move(check);
}

// Key and channel are taken by value so that they live in the coroutine's frame: the row whose
// callback passed them is removed by rebuild() before the save has answered.
QCoro::Task<void> OrvaneNotificationSettingsScreen::_toggle(QString key, QString channel, bool value) {
    if (!_prefs) co_return;
    // Disabled switches already keep the user out of a locked category; this covers direct calls,
    // which end here without a change or a save.
    for (const Json &category : categoriesOf(*_prefs))
        if (category.is_object() && keyOf(category) == key && exactlyTrue(category, "locked")) co_return;
    QPointer<OrvaneNotificationSettingsScreen> self(this);
    const QString slot = key + QLatin1Char('/') + channel;
    // Example: turning "a/push" on is change 1 and turning it off again is change 2. If change 1
    // is refused, lastTouch_ holds 2 for that slot, so the refusal leaves the switch alone.
    const quint64 change = ++changes_;
    lastTouch_[slot] = change;
    // Has to be read before withChannel overwrites the value, as it is what a refusal puts back.
    const std::optional<Json> before = channelOf(*_prefs, key, channel);
    _prefs = withChannel(std::move(*_prefs), key, channel, value);
    rebuild();
    Json changes = Json::object();
    // Sends the one flipped channel and not the document, for instance {"a": {"push": true}}.
    changes[key.toStdString()] = Json{{channel.toStdString(), value}};
    std::optional<Json> saved;
    try {
        auto save = backend_->savePrefs(std::move(changes), t().sendLang());
        saved = co_await std::move(save);
    } catch (const std::exception &e) {
        qCWarning(lcPushKit) << "saving a preference failed:" << e.what();
    } catch (...) {
        qCWarning(lcPushKit) << "saving a preference failed";
    }
    if (!self) co_return;
    if (saved && saved->is_object()) {
        // An accepted save replaces the whole document with the reply, so the backend has to
        // answer with the full document and not with the changed category alone.
        _prefs = std::move(saved);
    } else {
        // Only this change goes back, and only where no later change took the
        // same switch: other changes (saved or still under way) stay shown.
        if (_prefs && lastTouch_.value(slot) == change) {
            if (before) {
                _prefs = withChannel(std::move(*_prefs), key, channel, *before);
            } else {
                // The channel was absent before the change, so it is erased; there is no former
                // value to write back.
                Json restored = std::move(*_prefs);
                if (auto it = restored.find("categories"); it != restored.end() && it->is_array())
                    for (Json &category : *it)
                        if (category.is_object() && keyOf(category) == key) category.erase(channel.toStdString());
                _prefs = std::move(restored);
            }
        }
        // Runs for each refused save, also when a later flip kept the switch from going back.
        // Without a current host the message is dropped.
        if (framework::ToastHost *host = framework::ToastHost::current()) {
            framework::SnackBar bar;
            bar.text = t().saveError();
            bar.key = QStringLiteral("push-save-error");
            host->showSnackBar(std::move(bar));
        }
    }
    rebuild();
}

void OrvaneNotificationSettingsScreen::rebuild() {
    title_->setText(title());
    clearBody(body_);
    if (_loading) {
        addLoading(body_, QStringLiteral("push-settings-loading"));
        return;
    }
    // _error is tested along with _prefs because a document from an earlier load can still be held
    // after a failed one. The device card is left out of this view too.
    if (_error || !_prefs) {
        QPointer<OrvaneNotificationSettingsScreen> self(this);
        addLoadError(body_, QStringLiteral("push-settings"), t().loadError(), t().retry(), this, [self] {
            if (self) framework::detach(self->_load(), QStringLiteral("push prefs retry"));
        });
        return;
    }
    body_->addWidget(_deviceCard());
    const QString intro = text(*_prefs, "intro");
    if (!intro.isEmpty()) {
        auto *label = new QLabel(intro);
        label->setObjectName(QStringLiteral("push-intro"));
        label->setWordWrap(true);
        body_->addWidget(label);
    }
    for (const Json &category : categoriesOf(*_prefs))
        if (category.is_object()) body_->addWidget(_categoryCard(category));
    body_->addStretch(1);
}

QWidget *OrvaneNotificationSettingsScreen::_deviceCard() {
    if (!_permChecked) {
        // Stands in until the first permission read ends, so the card does not claim a state that
        // is still unknown.
        auto *gap = new QWidget;
        gap->setObjectName(QStringLiteral("push-device-pending"));
        gap->setFixedHeight(4);
        return gap;
    }
    const OrvanePushTexts texts = t();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // Three outcomes follow: no status means push is unavailable and offers no button, Authorized
    // or Provisional reads as on, and any other status reads as off with the enable button.
    const bool on = permission_ && (*permission_ == PushPermissionStatus::Authorized ||
                                    *permission_ == PushPermissionStatus::Provisional);
    auto *icon = new QLabel(on ? QStringLiteral("🔔") : QStringLiteral("🔕"), content);
    icon->setObjectName(on ? QStringLiteral("push-device-icon-on") : QStringLiteral("push-device-icon-off"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts_ = new QVBoxLayout;
    auto *heading = new QLabel(texts.deviceTitle(), content);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    texts_->addWidget(heading);
    const QString line = !permission_ ? texts.deviceUnavailable() : on ? texts.deviceOn() : texts.deviceOff();
    auto *state = new QLabel(line, content);
    state->setObjectName(QStringLiteral("push-device-state"));
    state->setWordWrap(true);
    texts_->addWidget(state);
    row->addLayout(texts_, 1);
    if (permission_ && !on) {
        auto *enable = new QPushButton(texts.enable(), content);
        enable->setObjectName(QStringLiteral("push-device-enable"));
        enable->setProperty("filled", true);
        QPointer<OrvaneNotificationSettingsScreen> self(this);
        connect(enable, &QPushButton::clicked, this, [self] {
            if (self) framework::detach(self->_enablePush(), QStringLiteral("push enable"));
        });
        row->addWidget(enable, 0, Qt::AlignVCenter);
    }
    return card(content, QStringLiteral("push-device-card"));
}

QWidget *OrvaneNotificationSettingsScreen::_categoryCard(const Json &category) {
    const bool locked = exactlyTrue(category, "locked");
    const QString key = keyOf(category);
    // The key stands in for a missing label; a category with neither still gets a card, with an
    // empty name.
    const QString name = text(category, "label", key);
    const QString description = text(category, "description");
    const Json labels = _prefs && _prefs->is_object() && _prefs->contains("labels") ? _prefs->at("labels") : Json::object();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(name, content);
    title->setObjectName(QStringLiteral("push-category-name"));
    QFont f = pushGrown(title->font(), 1);
    f.setWeight(QFont::Medium);
    title->setFont(f);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    if (locked) {
        auto *lock = new QLabel(QStringLiteral("🔒"), content);
        lock->setObjectName(QStringLiteral("push-lock"));
        head->addWidget(lock);
    }
    column->addLayout(head);
    if (!description.isEmpty()) {
        auto *line = new QLabel(description, content);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color:#64748B;"));
        column->addWidget(line);
    }
    auto *switches = new QHBoxLayout;
    QPointer<OrvaneNotificationSettingsScreen> self(this);
    for (const char *channel : {"push", "email"}) {
        const QString ch = QString::fromLatin1(channel);
        // The document can rename a channel through "labels": {"push": "Celular"} changes the
        // first switch, while the second keeps "E-mail".
        const QString label = text(labels, channel, ch == QLatin1String("push") ? QStringLiteral("Push") : QStringLiteral("E-mail"));
        // Nothing but the flag true turns a switch on: a missing channel or the text "true" is
        // drawn as off.
        auto *row = new PushSwitchRow(label, {}, exactlyTrue(category, channel), !locked,
                                      [self, key, ch](bool value) {
                                          if (self) framework::detach(self->_toggle(key, ch, value), QStringLiteral("push toggle"));
                                      });
        row->toggle()->setObjectName(QStringLiteral("push-switch-") + ch);
        switches->addWidget(row, 1);
    }
    column->addLayout(switches);
    const QString reason = text(category, "locked_reason");
    // A reason on an unlocked category is ignored.
    if (locked && !reason.isEmpty()) {
        auto *why = new QLabel(reason, content);
        why->setObjectName(QStringLiteral("push-locked-reason"));
        why->setWordWrap(true);
        why->setStyleSheet(QStringLiteral("color:#7C3AED;"));
        column->addWidget(why);
    }
    return card(content, QStringLiteral("push-category-") + key);
}

} // namespace orvane_push_kit

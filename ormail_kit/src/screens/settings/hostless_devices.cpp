/*
 * Builds the page of connected devices and runs the disconnecting of one. _load() puts the
 * sessions into sessions_ or the failure into error_, and rebuild() turns these two and revoking_
 * into one view: error, busy ring, empty note or list of tiles. A tile's button runs _revoke(),
 * which asks first, marks the session busy, then reloads the list or, for this device, signs out.
 * Both coroutines hold the page through a QPointer and test it after their waits, because the page
 * can be closed while a reply is under way.
 */
#include "ormail_kit/src/screens/settings/hostless_devices.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ormail_kit {

namespace rows = settings_rows;

namespace {

// The round badge behind a tile's icon.
class DeviceBadge : public QWidget {
public:
    // The fill is kept for paintEvent, while the ink only colours the icon. The icon is a child
    // widget, so it is painted over the disc; 20 px centred in 38 px leaves 9 px on each side.
    DeviceBadge(const QString &icon, const QColor &fill, const QColor &ink) : fill_(fill) {
        setObjectName(QStringLiteral("device-badge"));
        setFixedSize(38, 38);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        auto *glyph = new QIcon(icon, 20, ink);
        glyph->setObjectName(QStringLiteral("device-icon"));
        col->addWidget(glyph, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor fill_;
};

} // namespace

// ---- the tile

QString DeviceTile::iconFor(const QString &platform) {
    return platform.toLower().contains(QLatin1String("ios")) ? QStringLiteral("user") : QStringLiteral("inbox");
}

// Blank parts are skipped before joining, so no stray separator appears: platform "Android" with
// version "2.1" gives "Android · v2.1", the version alone gives "v2.1".
QString DeviceTile::metaLine(const DeviceSession &s) {
    QStringList parts;
    if (!s.platform.isEmpty()) parts << s.platform;
    if (!s.appVersion.isEmpty()) parts << QStringLiteral("v") + s.appVersion;
    return parts.join(QStringLiteral(" · "));
}

// The texts and colours are looked up from `context`, not from the tile, because rebuild() creates
// tiles under a widget that is not yet placed in the page.
DeviceTile::DeviceTile(const DeviceSession &s, bool revoking, std::function<void()> onRevoke, const QWidget *context,
                       QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("device-") + s.id);
    const L l = L::of(context);
    // These colours stand when the theme lookup throws, so a tile can also be built where no theme
    // is found.
    QColor accent(0x0D6EFD), weak(0xE7, 0xF0, 0xFE), soft(0xF1, 0xF3, 0xF4), muted(0x5F, 0x63, 0x68);
    try {
        const QTokens &t = QTokens::of(context);
        accent = t.accent;
        weak = t.accentWeak;
        soft = t.soft;
        muted = t.muted;
    } catch (...) {
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(new DeviceBadge(iconFor(s.platform), s.current ? weak : soft, s.current ? accent : muted), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("device-title"));
    // Plain text shows a device name holding angle brackets as it was typed; QLabel's automatic
    // mode could read it as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    title->setMinimumWidth(40);
    const QString name = s.deviceName.isEmpty() ? s.platform : s.deviceName;
    title->setText(name);
    title->setToolTip(name);
    head->addWidget(title, 0);
    if (s.current) {
        QWidget *pill = rows::pill(l.t("app_device_this"), weak, accent);
        pill->setObjectName(QStringLiteral("device-this"));
        head->addWidget(pill);
    }
    head->addStretch(1);
    col->addLayout(head);
    auto line = [&](const QString &name, const QString &text) {
        auto *label = rows::plainLabel(text, name, QStringLiteral("font-size: 12px; color: %1;").arg(muted.name()));
        col->addWidget(label);
    };
    const QString meta = metaLine(s);
    if (!meta.isEmpty()) line(QStringLiteral("device-meta"), meta);
    // The time is in milliseconds since the epoch. Zero or less leaves the line out, as zero would
    // otherwise show a date around 1 January 1970.
    if (s.lastUsedAt > 0)
        line(QStringLiteral("device-last"),
             l.t("app_device_last_use") + QStringLiteral(": ") + longDate(l, QDateTime::fromMSecsSinceEpoch(s.lastUsedAt)));
    if (!s.lastIp.isEmpty()) line(QStringLiteral("device-ip"), QStringLiteral("IP ") + s.lastIp);
    row->addLayout(col, 1);
    // While the session is being revoked a ring takes the button's place and onRevoke is dropped,
    // so this tile cannot start a second request.
    if (revoking) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("device-busy"));
        box->setFixedSize(44, 44);
        auto *center = new QVBoxLayout(box);
        center->addWidget(new QBusyRing({}, 18), 0, Qt::AlignCenter);
        row->addWidget(box, 0, Qt::AlignVCenter);
    } else {
        auto *out = new QIconButton(QStringLiteral("logout"), std::move(onRevoke), l.t("app_device_revoke"), 20, 44,
                                    QColor::fromRgba(rows::kRed));
        out->setObjectName(QStringLiteral("device-revoke"));
        row->addWidget(out, 0, Qt::AlignVCenter);
    }
}

// ---- the screen

DevicesScreen::DevicesScreen(QWidget *parent) : KitPage(QStringLiteral("settings-devices"), QString(), parent), api_(AppState::I()) {
    setFocusPolicy(Qt::StrongFocus);
    // Reading starts before the page has its texts. If the reply comes first, it is kept in
    // sessions_ or error_ and drawn when localise() calls rebuild().
    framework::detach(_load(), QStringLiteral("mail devices"));
}

void DevicesScreen::localise(const L &l) {
    setTitle(l.t("app_devices"));
    // The page filters its own events to catch F5. Qt moves a filter that is installed again
    // instead of adding it twice, so a repeated localise() does not double the handling.
    installEventFilter(this);
    localised_ = true;
    rebuild();
}

// Receives the events of the page itself and of the list's viewport. Wheel events are only counted
// and still passed on, so scrolling works as usual; F5 is consumed.
bool DevicesScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Wheel && scroll_ && watched == scroll_->viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = scroll_->verticalScrollBar();
        if (bar->value() == bar->minimum() && wheel->angleDelta().y() > 0) {
            // Upward turns add up only while the list rests at its top; a downward turn or a turn
            // further down resets the sum. With the usual 120 units a notch, two notches reach 240
            // and reload, whereas up, down, up leaves 120 and does not.
            pull_ += wheel->angleDelta().y();
            if (pull_ >= kPullToRefresh) {
                pull_ = 0;
                framework::detach(_load(), QStringLiteral("mail devices"));
            }
        } else {
            pull_ = 0;
        }
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        framework::detach(_load(), QStringLiteral("mail devices"));
        return true;
    }
    return KitPage::eventFilter(watched, event);
}

// Builds the whole view anew from the current state and swaps it for the old one. Before
// localise() it does nothing; the state set until then is picked up by the first real call.
void DevicesScreen::rebuild() {
    if (!localised_) return;
    const L l = L::of(this);
    QWidget *next = nullptr;
    // The old scroll area goes with the old view. Clearing the pointer first keeps eventFilter()
    // from using it when the new view has no list.
    scroll_ = nullptr;
    QPointer<DevicesScreen> self(this);
    // An error fills the page only when there is no list to show. Since _load() clears error_
    // without rebuilding, a retry leaves the error view up until the reply arrives.
    if (error_ && !sessions_) {
        next = new QError(error_, [self] {
            if (self) framework::detach(self->_load(), QStringLiteral("mail devices"));
        });
    } else if (!sessions_) {
        next = new QWidget;
        next->setObjectName(QStringLiteral("devices-loading"));
        auto *col = new QVBoxLayout(next);
        col->addStretch(1);
        col->addWidget(new QBusyRing, 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (sessions_->empty()) {
        next = new QEmpty(QStringLiteral("globe"), l.t("app_devices_sub"));
        next->setObjectName(QStringLiteral("devices-empty"));
    } else {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->viewport()->installEventFilter(this);
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 4, 0, 16);
        col->setSpacing(0);
        auto *lead = rows::plainLabel(l.t("app_devices_sub"), QStringLiteral("devices-lead"), QStringLiteral("font-size: 13px; color: #5F6368;"));
        lead->setContentsMargins(16, 4, 16, 8);
        col->addWidget(lead);
        for (size_t i = 0; i < sessions_->size(); ++i) {
            const DeviceSession &s = (*sessions_)[i];
            if (i > 0) {
                auto *rule = new QFrame;
                rule->setObjectName(QStringLiteral("device-divider"));
                rule->setFrameShape(QFrame::HLine);
                rule->setStyleSheet(QStringLiteral("color: #E8EAED;"));
                col->addWidget(rule);
            }
            // The lambda holds its own copy of the session, because a reload replaces the vector
            // that `s` refers to.
            col->addWidget(new DeviceTile(s, revoking_ && *revoking_ == s.id, [self, s] {
                if (self) framework::detach(self->_revoke(s), QStringLiteral("mail revoke device"));
            }, this, inner));
        }
        col->addStretch(1);
        scroll_->setWidget(inner);
        next = scroll_;
    }
    if (shown_) {
        body()->removeWidget(shown_);
        rows::discard(shown_);
    }
    shown_ = next;
    body()->addWidget(shown_, 1);
}

QCoro::Task<void> DevicesScreen::_load() {
    QPointer<DevicesScreen> self(this);
    error_ = nullptr;
    // The coroutine works on its own copy of the client, as api_ is destroyed with the page and
    // the call may outlive it.
    MailApi api = api_;
    try {
        auto reading = api.devices();
        auto list = co_await std::move(reading);
        if (!self) co_return;
        sessions_ = std::move(list);
    } catch (...) {
        if (!self) co_return;
        error_ = std::current_exception();
        // A list already shown stays as it is.
        if (sessions_) co_return;
    }
    rebuild();
}

// The session is taken by value so that it stays valid across the waits, during which the tile and
// sessions_ may both be replaced.
QCoro::Task<void> DevicesScreen::_revoke(DeviceSession session) {
    QPointer<DevicesScreen> self(this);
    const L l = L::of(this);
    auto asking = confirm(this, l.t("app_device_revoke"), session.current ? l.t("acc_logout_m") : session.deviceName,
                          l.t("app_device_revoke"), true);
    const bool yes = co_await std::move(asking);
    if (!yes || !self) co_return;
    // The navigator is found before the request and held weakly, so after signing out it is used
    // only if it still exists.
    QPointer<framework::Navigator> nav(framework::Navigator::of(this));
    // Set only after the user agrees, then drawn at once so the tile shows its ring for as long as
    // the request runs.
    revoking_ = session.id;
    rebuild();
    MailApi api = api_;
    try {
        auto revoking = api.revokeDevice(session.id);
        co_await std::move(revoking);
        if (!self) co_return;
        if (session.current) {
            // The service already ended this session: no sign-out call.
            auto leaving = AppState::I().signOut(false);
            co_await std::move(leaving);
            // Returning here skips the toast and the reload, which would ask for devices with a
            // session that has ended.
            if (self && nav) nav->popToFirst();
            co_return;
        }
        toast(self, l.t("app_device_revoked"));
        // _load() catches its own failures, so a failed reload does not reach the catch below and
        // is not reported as a failed revocation.
        auto reloading = _load();
        co_await std::move(reloading);
    } catch (...) {
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    // Reached after success and after failure alike. The second rebuild() is needed because the
    // one inside _load() still ran with revoking_ set, and after a failure it brings the button
    // back.
    revoking_.reset();
    rebuild();
}

} // namespace ormail_kit

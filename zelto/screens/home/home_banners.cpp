/*
 * Turns the updater, sync, network and outbox states into a column of coloured strips. homeBanners
 * is a pure function from those states to specs, and the column listens to all four sources and
 * rebuilds itself whole on a change, so no strip is ever updated in place. The rebuild also pairs
 * each kind with its tap action, while the spec decides whether the strip accepts taps at all.
 * After a rebuild the layout itself is the record of what is on screen.
 */
#include "zelto/screens/home/home_banners.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/core/net.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zelto {

// The order of the blocks is the order on screen. Sync and offline exclude each other, so at most
// three strips appear: a ready update, no network and two waiting messages give update, offline,
// outbox.
QList<BannerSpec> homeBanners(const std::optional<Json> &updater, const std::optional<SyncStale> &stale, bool online,
                              int outboxPending) {
    QList<BannerSpec> out;
    if (updater) {
        const QString state = asStr(json_fields::at(*updater, "state"));
        // Other updater states give no strip. While installing the strip stays visible but is not
        // tappable, so a tap cannot start the install again.
        if (state == u"ready" || state == u"installing")
            out << BannerSpec{BannerSpec::update, 57522, QColor(0x1D, 0x4E, 0xD8), QColor(0xEF, 0xF6, 0xFF),
                              DesktopUpdater::bannerText(*updater), asStr(json_fields::at(*updater, "notes")),
                              state == u"ready"};
    }
    if (online && stale) {
        QString subtitle;
        // A time below 1 means no sync has succeeded yet; formatting it as a date would show the
        // start of 1970.
        if (stale->lastSuccessAt < 1) {
            subtitle = s(QStringLiteral("sync_stale_never"));
        } else {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(stale->lastSuccessAt).toLocalTime();
            subtitle = s(QStringLiteral("sync_stale_since"), {dayHeader(at) + QLatin1Char(' ') + formatTime(at)});
        }
        out << BannerSpec{BannerSpec::sync,     58931, QColor(0xB9, 0x1C, 0x1C), QColor(0xFE, 0xF2, 0xF2),
                          s(QStringLiteral("sync_stale_title")), subtitle, true};
    }
    if (!online)
        out << BannerSpec{BannerSpec::offline,
                          57775,
                          QColor(0xB4, 0x53, 0x09),
                          QColor(0xFF, 0xFB, 0xEB),
                          s(QStringLiteral("offline_title")),
                          s(QStringLiteral("offline_subtitle")),
                          false};
    if (outboxPending > 0)
        out << BannerSpec{BannerSpec::outbox, 58881, QColor(0x1D, 0x4E, 0xD8), QColor(0xEF, 0xF6, 0xFF),
                          plural(outboxPending), QString(), true};
    return out;
}

namespace {
// The switch has no default, so a compiler with switch warnings can point here when a kind is
// added. The empty name after it covers values outside the enum.
QString bannerName(BannerSpec::Kind kind) {
    switch (kind) {
    case BannerSpec::update: return QStringLiteral("banner-update");
    case BannerSpec::sync: return QStringLiteral("banner-sync");
    case BannerSpec::offline: return QStringLiteral("banner-offline");
    case BannerSpec::outbox: return QStringLiteral("banner-outbox");
    }
    return {};
}
} // namespace

// The action is dropped when the spec is not tappable, so from here on a set onTap_ is the one
// condition for both the hand cursor and the click.
HomeBanner::HomeBanner(const BannerSpec &spec, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), spec_(spec), onTap_(spec.tappable ? std::move(onTap) : std::function<void()>{}) {
    setObjectName(bannerName(spec.kind));
    if (onTap_) setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *icon = new QLabel(lucideGlyph(spec.icon), this);
    icon->setFont(lucideFont(16));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(spec.fg.name()));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *title = new QLabel(spec.title, this);
    title->setObjectName(QStringLiteral("banner-title"));
    title->setFont(kitFont(13, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(spec.fg.name()));
    title->setWordWrap(true);
    lines->addWidget(title);
    auto *subtitle = new QLabel(spec.subtitle, this);
    subtitle->setObjectName(QStringLiteral("banner-subtitle"));
    subtitle->setFont(kitFont(12));
    // The foreground at 85 %.
    subtitle->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, 217);").arg(spec.fg.red()).arg(spec.fg.green()).arg(spec.fg.blue()));
    subtitle->setWordWrap(true);
    // An empty subtitle, as on the outbox strip, is hidden so that it takes neither a line nor the
    // spacing above it.
    subtitle->setVisible(!spec.subtitle.isEmpty());
    lines->addWidget(subtitle);
    row->addLayout(lines, 1);
}

void HomeBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), spec_.bg);
}

void HomeBanner::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off the strip before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

HomeBanners::HomeBanners(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home-banners"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    ChatController &engine = ChatController::I();
    engine.syncStale.listen(this, [this](const auto &) { rebuild(); });
    engine.outboxCount.listen(this, [this](int) { rebuild(); });
    Net::I().online().listen(this, [this](bool) { rebuild(); });
    DesktopUpdater::I().state().listen(this, [this](const auto &) { rebuild(); });
    // Draws the states as they are now; the listeners above take care of later changes.
    rebuild();
}

void HomeBanners::rebuild() {
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *box = static_cast<QVBoxLayout *>(layout());
    // The old strips go first, otherwise each change would add a second set below them.
    discardLayoutItems(box);
    const ChatController &engine = ChatController::I();
    // All four states are read afresh whichever one changed, because the strips depend on each
    // other: going offline also removes the sync strip.
    const QList<BannerSpec> specs = homeBanners(DesktopUpdater::I().state().value(), engine.syncStale.value(),
                                                Net::I().online().value(), engine.outboxCount.value());
    for (const BannerSpec &spec : specs) {
        std::function<void()> tap;
        switch (spec.kind) {
        case BannerSpec::update: tap = [] { DesktopUpdater::I().installNow(); }; break;
        case BannerSpec::sync:
            // The refresh is a detached task and the lambda captures nothing, so the work does not
            // depend on this strip, which a rebuild may replace meanwhile.
            tap = [] { framework::detach(ChatController::I().refreshWorkspace(true), QStringLiteral("workspace")); };
            break;
        case BannerSpec::offline: break;
        case BannerSpec::outbox:
            tap = [] { framework::detach(ChatController::I().retryNow(), QStringLiteral("outbox")); };
            break;
        }
        box->addWidget(new HomeBanner(spec, std::move(tap), this));
    }
    // Hiding the empty column makes the parent's layout give it no space.
    setVisible(!specs.isEmpty());
}

// Reads the kinds back from the layout, top to bottom; the cast skips anything in it that is not a
// strip.
QList<BannerSpec::Kind> HomeBanners::shown() const {
    QList<BannerSpec::Kind> out;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto *b = qobject_cast<HomeBanner *>(layout()->itemAt(i)->widget())) out << b->spec().kind;
    return out;
}

} // namespace zelto

/*
 * Places the main window, remembers its bounds and decides whether closing it hides it, minimises
 * it or ends the program. init() runs once: it settles whether this is a login start, reads the
 * preferences, attaches the registered window, sets its geometry and shows or hides it. From then
 * on the event filter turns window events into hidden_ and focused_ and into scheduled saves of
 * the bounds. The tray menu, the shortcut, a close with close-to-tray off and an update all meet
 * in quit(), whose quitting_ flag tells the filter to let the window close.
 */
#include "zelto/desktop/desktop_window.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/l10n/tr.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_startup.h"

#include "framework/app_host.h"
#include "framework/method_channel.h"
#include "framework/task.h"
#include "platform/preferences.h"
#include "platform/tray.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRectF>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace zelto {

Q_LOGGING_CATEGORY(lcDesktop, "zelto-desktop")

namespace {

const QString kBoundsKey = QStringLiteral("desktop_window_bounds");
const QString kMaximizedKey = QStringLiteral("desktop_window_maximized");
const QString kCloseToTrayKey = QStringLiteral("desktop_close_to_tray");
const QRect kFallbackWorkArea{0, 0, 1280, 720};

// Each rectangle's right edge lies right of the other's left edge, and each
// one's bottom below the other's top.
bool overlapsStrictly(const QRectF &a, const QRectF &b) {
    // Edges that merely touch do not overlap: a rectangle starting at x 1920 misses an area that
    // spans 0 to 1920.
    return a.x() + a.width() > b.x() && b.x() + b.width() > a.x() && a.y() + a.height() > b.y() &&
           b.y() + b.height() > a.y();
}

// "left,top,width,height"; none unless all four parse.
std::optional<QRectF> parseBounds(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i])) return std::nullopt;
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }

QString unreadTip(int count) {
    if (count <= 0) return QStringLiteral("ZELTO");
    const QString n = QString::number(count);
    return QStringLiteral("ZELTO — ") + zelto::tr(n + QStringLiteral(" não lida(s)"), QStringLiteral("未読 ") + n + QStringLiteral(" 件"),
                                                 n + QStringLiteral(" unread"));
}

// The tray icon of the program's assets, when it is installed beside the program.
QIcon trayIcon() {
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/desktop/tray.ico");
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

DesktopWindow &DesktopWindow::I() {
    // Not deleted, so callbacks and coroutines that hold the instance can still run late in the
    // process.
    static DesktopWindow *instance = new DesktopWindow();
    return *instance;
}

DesktopWindow::DesktopWindow() : exitHook([] { QCoreApplication::quit(); }) {
    saveTimer_.setCallback([this] { saveBounds(); });
}

// Uses the stored bounds if a strip along their top is visible on a work area, shrunk and moved to
// fit it; otherwise centres a default size on the first area. Missing, malformed or too small
// bounds count as none.
DesktopWindow::Placement DesktopWindow::windowBoundsFor(const QList<QRect> &workAreas, const std::optional<QString> &stored,
                                                        bool storedMaximized) {
    const QList<QRect> areas = workAreas.isEmpty() ? QList<QRect>{kFallbackWorkArea} : workAreas;
    if (const auto b = parseBounds(stored.value_or(QString()));
        b && b->width() >= kSmallestStoredSide && b->height() >= kSmallestStoredSide) {
        // The strip is 32 high and starts 40 in from each side. On an area 1920 wide starting at
        // 0, bounds 1800,100,800,600 give a strip from 1840 to 2560, which overlaps; with x 1900
        // it starts at 1940 and misses.
        const QRectF probe(b->x() + 40, b->y(), std::max(b->width() - 80, 1.0), 32);
        for (const QRect &area : areas) {
            if (!overlapsStrictly(probe, QRectF(area))) continue;
            const double w = std::min(b->width(), double(area.width()));
            const double h = std::min(b->height(), double(area.height()));
            // The width was capped first, so the upper limit is not below the lower one, as
            // std::clamp() requires. For the bounds at x 1800 the limit is 1920 - 800, so left
            // becomes 1120.
            const double left = std::clamp(b->x(), double(area.x()), area.x() + area.width() - w);
            const double top = std::clamp(b->y(), double(area.y()), area.y() + area.height() - h);
            return {QRect(roundHalfAway(left), roundHalfAway(top), roundHalfAway(w), roundHalfAway(h)), storedMaximized};
        }
    }
    const QRect &area = areas.first();
    // On the 1280 by 720 fallback, 92 percent limits the size to 1177 by 662 after rounding down.
    const int w = static_cast<int>(std::floor(std::min(double(kDefaultSize.width()), 0.92 * area.width())));
    const int h = static_cast<int>(std::floor(std::min(double(kDefaultSize.height()), 0.92 * area.height())));
    const int left = roundHalfAway(area.x() + (area.width() - w) / 2.0);
    const int top = roundHalfAway(area.y() + (area.height() - h) / 2.0);
    // A small work area starts maximised whatever was stored; the centred rectangle is what the
    // window returns to when restored.
    return {QRect(left, top, w, h), storedMaximized || area.width() < 1100 || area.height() < 700};
}

QList<QRect> DesktopWindow::workAreas() {
    QList<QRect> out;
    QList<QScreen *> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen()) screens << primary;
    screens << QGuiApplication::screens();
    // The primary screen is listed twice, first and in its usual place. contains() drops the
    // repeat, so its area comes first whenever it is large enough, and default placement uses the
    // first.
    for (QScreen *screen : screens) {
        const QRect r = screen->availableGeometry();
        if (r.width() > 100 && r.height() > 100 && !out.contains(r)) out << r;
    }
    if (out.isEmpty()) out << kFallbackWorkArea;
    return out;
}

QString DesktopWindow::windowTitle() {
    if (appVersion.isEmpty() || appVersion == u"0") return QStringLiteral("ZELTO");
    return QStringLiteral("ZELTO ") + appVersion + QStringLiteral(" (") + appBuild + QLatin1Char(')');
}

QCoro::Task<void> DesktopWindow::init(QStringList args) {
    if (started_) co_return;
    // Set before the first wait, so a second init() during startup returns at once.
    started_ = true;

    framework::MethodChannel(QStringLiteral("zelto/lifecycle"))
        .setMethodCallHandler([](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
            if (method == u"quitForUpdate") DesktopWindow::I().quitForUpdate();
            co_return QVariant();
        });

    {
        auto startup = DesktopStartup::I().init();
        co_await std::move(startup);
    }
    const bool atLogin = DesktopStartup::I().startMinimized() && DesktopStartup::launchedAtLogin(args);
    // A start at login may stay in the tray, so it asks for one now; any other
    // start shows the window at once and adds the tray after its first frame
    // (asking the desktop for a tray waits on the session bus).
    bool trayReady = false;
    if (atLogin) {
        trayReady = initTray();
    } else {
        framework::AppHost::I().afterFirstFrame([self = QPointer<DesktopWindow>(this)] {
            // A reset, a quit or another tray may have come before the first frame; each ends this
            // here, as does a failed initTray().
            if (!self || !self->started_ || self->quitting_ || self->tray_ || !self->initTray()) return;
            // initTray() sets the plain name, so a count that arrived before the tray existed is
            // put back.
            if (self->lastUnread_ > 0) self->tray_->setToolTip(unreadTip(self->lastUnread_));
        });
    }

    std::optional<QString> storedBounds;
    bool storedMaximized = false;
    try {
        const platform::Preferences &prefs = platform::Preferences::I();
        // Close-to-tray is on when nothing is stored, and also when reading fails.
        closeToTray_.set(prefs.getBool(kCloseToTrayKey).value_or(true));
        storedBounds = prefs.getString(kBoundsKey);
        storedMaximized = prefs.getBool(kMaximizedKey).value_or(false);
    } catch (const std::exception &) {
        closeToTray_.set(true);
    }

    QWidget *window = framework::AppHost::I().window();
    if (!window) {
        qCWarning(lcDesktop).noquote() << "zelto-desktop window: the program registered no window";
        co_return;
    }
    attach(window);
    const Placement placement = windowBoundsFor(workAreas(), storedBounds, storedMaximized);
    // Limited to the placement, since a larger minimum would make setGeometry() enlarge the window
    // beyond a small work area.
    window->setMinimumSize(placement.bounds.size().boundedTo(kMinimumSize));
    window->setWindowTitle(windowTitle());
    window->setGeometry(placement.bounds);
    if (placement.maximized) window->setWindowState(window->windowState() | Qt::WindowMaximized);
    // A login start hides in the tray if there is one and is minimised if not; with both false the
    // window is shown and activated.
    place(atLogin && trayReady, atLogin && !trayReady);

    langSub_ = AppLang::code().listen([this](const QString &) { relabelTray(); });
}

void DesktopWindow::place(bool startHidden, bool startMinimized) {
    QWidget *w = window_;
    if (startHidden) {
        w->hide();
        // Set directly, because hiding a window that was never shown need not bring a Hide event.
        hidden_.set(true);
    } else if (startMinimized) {
        w->showMinimized();
    } else {
        w->show();
        w->raise();
        w->activateWindow();
    }
    if (startHidden || startMinimized) focused_.set(false);
}

bool DesktopWindow::initTray() {
    try {
        tray_ = platform::Tray::create(trayIcon());
        if (!tray_) return false;
        tray_->onActivated = [this] { showAndFocus(); };
        tray_->onMenuItem = [this](const QString &key) {
            if (key == u"open") showAndFocus();
            if (key == u"quit") quit();
        };
        tray_->setToolTip(QStringLiteral("ZELTO"));
        relabelTray();
        return true;
    } catch (...) {
        qCWarning(lcDesktop).noquote() << "zelto-desktop tray:" << framework::describeError(std::current_exception());
        // Left empty on failure, because other methods test tray_ to learn whether there is
        // somewhere to hide.
        tray_.reset();
        return false;
    }
}

// Builds the menu afresh in the current language. The keys "open" and "quit" are matched in
// onMenuItem and must not be translated.
void DesktopWindow::relabelTray() {
    if (!tray_) return;
    tray_->setMenu({
        {QStringLiteral("open"), zelto::tr("Abrir o ZELTO", "ZELTOを開く", "Open ZELTO")},
        {QString(), QString()},
        {QStringLiteral("quit"), zelto::tr("Sair do ZELTO", "ZELTOを終了", "Quit ZELTO")},
    });
}

void DesktopWindow::attach(QWidget *window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    delete quitShortcut_;
    window_ = window;
    if (!window) return;
    window->installEventFilter(this);
    // A window that is already active sends no new activation event, so its focus is read once
    // here.
    focused_.set(window->isActiveWindow());
    // Ctrl+Q quits from any screen and any window of the program, with or without a tray.
    quitShortcut_ = new QShortcut(kQuitKeys, window, [this] { quit(); }, Qt::ApplicationShortcut);
    quitShortcut_->setObjectName(QStringLiteral("desktop-quit-shortcut"));
}

bool DesktopWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            // A minimised window is out of sight, whatever the platform says.
            if (window_->isMinimized()) break;
            hidden_.set(false);
            focused_.set(true);
            break;
        case QEvent::WindowDeactivate:
            focused_.set(false);
            break;
        case QEvent::Hide:
            // Hidden to the tray. A minimised window is not hidden, nor is one
            // that goes because the program quits (Qt's quit closes it).
            if (!quitting_ && !window_->isMinimized()) hidden_.set(true);
            break;
        case QEvent::Close:
            // Only the user's close (the title bar, the window manager) is
            // turned into hiding. Qt's own quit closes every window first and
            // gives up quitting while one stays visible, so a close that the
            // program itself asks for must go through.
            if (started_ && !quitting_ && event->spontaneous()) {
                // Qt goes on closing when the event is accepted, so it is marked ignored;
                // returning true keeps it from the window's own handler.
                event->ignore();
                onWindowClose();
                return true;
            }
            break;
        case QEvent::WindowStateChange:
            // Restored while the platform already counted it active.
            if (!window_->isMinimized() && window_->isActiveWindow()) {
                hidden_.set(false);
                focused_.set(true);
            }
            if (started_) scheduleSave();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (started_) scheduleSave();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DesktopWindow::saveBounds() {
    if (!window_ || window_->isMinimized()) return;
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        // Full screen counts as maximised, or its bounds would replace the normal ones.
        const bool maximized = window_->isMaximized() || window_->isFullScreen();
        prefs.setBool(kMaximizedKey, maximized);
        if (maximized) return;  // the normal bounds stay as stored before
        const QRect g = window_->geometry();
        // windowBoundsFor() would refuse such bounds, so the ones stored before are kept.
        if (g.width() < kSmallestStoredSide || g.height() < kSmallestStoredSide) return;
        prefs.setString(kBoundsKey, QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    } catch (const std::exception &) {
    }
}

void DesktopWindow::onWindowClose() {
    if (quitting_ || !window_) return;
    if (!closeToTray_.value()) {
        quit();
        return;
    }
    if (!tray_) {
        // Nowhere to hide it: the window goes to the taskbar and the program
        // keeps running (Ctrl+Q, or close-to-tray off, ends it).
        window_->showMinimized();
        return;
    }
    window_->hide();
    hidden_.set(true);
    // The notice is set on the first hide only; a later unread count replaces it.
    if (!trayTipShown_) {
        trayTipShown_ = true;
        tray_->setToolTip(zelto::tr("ZELTO continua aberto aqui na bandeja", "ZELTOはタスクトレイで動作中です",
                                    "ZELTO keeps running here in the tray"));
    }
}

void DesktopWindow::showAndFocus() {
    if (!window_) return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    hidden_.set(false);
}

bool DesktopWindow::isFocused() const {
    // A minimised window keeps the platform's activation on some desktops.
    return window_ && window_->isActiveWindow() && window_->isVisible() && !window_->isMinimized();
}

void DesktopWindow::requestAttention() {
    if (!initialised()) return;
    framework::detach([]() -> QCoro::Task<void> {
        try {
            co_await framework::MethodChannel(QStringLiteral("zelto/desktop")).invokeMethod(QStringLiteral("flashTaskbar"));
        } catch (...) {
        }
    }());
}

void DesktopWindow::setCloseToTray(bool value) {
    // Takes effect even if storing fails; the choice then lasts for this run.
    closeToTray_.set(value);
    try {
        platform::Preferences::I().setBool(kCloseToTrayKey, value);
    } catch (const std::exception &) {
    }
}

void DesktopWindow::toggleMaximize() {
    if (!window_) return;
    if (window_->isMaximized())
        window_->showNormal();
    else
        window_->showMaximized();
}

void DesktopWindow::minimize() {
    if (window_) window_->showMinimized();
}

void DesktopWindow::quit() {
    // Without this, a second quit while beforeQuit is still running would run it twice.
    if (exiting_) return;
    // From here the filter lets closes through and no longer reports a Hide as hidden to the tray.
    quitting_ = true;
    // A move or a divider drag just before quitting is kept.
    if (saveTimer_.isActive()) {
        saveTimer_.stop();
        saveBounds();
    }
    DesktopPane::I().flushSaves();
    if (tray_) tray_->remove();
    if (!beforeQuit) {
        if (exitHook) exitHook();
        return;
    }
    // The program ends when beforeQuit has finished or at the limit, whichever comes first.
    exiting_ = true;
    // Shared by the coroutine's and the timer's copy of exit, so whichever comes second finds true
    // and does nothing.
    const auto exited = std::make_shared<bool>(false);
    const auto exit = [this, exited] {
        if (std::exchange(*exited, true)) return;
        // Cleared before the hook, so quit() is accepted again if the program does not end.
        exiting_ = false;
        if (exitHook) exitHook();
    };
    // The task and exit are passed as parameters because a coroutine keeps those in its own frame,
    // while captures would be destroyed with this temporary lambda.
    framework::detach(
        [](QCoro::Task<void> step, std::function<void()> exit) -> QCoro::Task<void> {
            try {
                co_await std::move(step);
            } catch (...) {
                qCWarning(lcDesktop).noquote() << "zelto-desktop quit:" << framework::describeError(std::current_exception());
            }
            exit();
        }(beforeQuit(), exit));
    // A beforeQuit() that had nothing to wait for may have called exit already, and then no timer
    // is needed.
    if (!*exited) framework::Clock::I().schedule(kBeforeQuitLimit, exit);
}

void DesktopWindow::quitForUpdate() { quit(); }

QCoro::Task<void> DesktopWindow::setUnread(int count) {
    if (count < 0) count = 0;
    if (!initialised() || count == lastUnread_) co_return;
    // Recorded before the wait, so a newer count can overtake this one. If 5 arrives while the
    // call for 3 is pending, that call later finds 5 here and leaves the tooltip alone.
    lastUnread_ = count;
    try {
        const framework::MethodChannel channel(QStringLiteral("zelto/desktop"));
        auto call = channel.invokeMethod(QStringLiteral("setUnreadBadge"), QVariant(count));
        co_await std::move(call);
    } catch (...) {
        qCWarning(lcDesktop).noquote() << "zelto-desktop badge:" << framework::describeError(std::current_exception());
    }
    // The tooltip follows the count also where the program draws no badge.
    // The instance lives for the whole process; the newest count wins.
    if (tray_ && lastUnread_ == count) tray_->setToolTip(unreadTip(count));
}

void DesktopWindow::resetForTesting() {
    attach(nullptr);
    framework::MethodChannel(QStringLiteral("zelto/lifecycle")).setMethodCallHandler({});
    langSub_.reset();
    saveTimer_.stop();
    tray_.reset();
    focused_.set(false);
    hidden_.set(false);
    closeToTray_.set(true);
    started_ = false;
    quitting_ = false;
    exiting_ = false;
    beforeQuit = nullptr;
    trayTipShown_ = false;
    // setUnread() raises negative counts to 0, so -1 equals no real count and lets even a first 0
    // through.
    lastUnread_ = -1;
    exitHook = [] { QCoreApplication::quit(); };
}

} // namespace zelto

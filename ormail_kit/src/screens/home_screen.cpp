/*
 * Lays out the mail home and keeps its widgets in step with a HomeController, which owns the mail
 * state. Taps, swipes and scrolling call the controller; its changed signal comes back to render,
 * which sets all parts from the current state. The tab row, filter row, empty views and pane
 * remember a key of what they show and are rebuilt only when it differs, so frequent redraws stay
 * cheap and an open reader survives them. Above a width limit the folder column and reader pane
 * stand beside the list; below it the folders slide in as a drawer and messages open as pages. The
 * constructor also takes over the notification stream, and the destructor gives it back unless
 * another home holds it.
 */
#include "ormail_kit/src/screens/home_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/notifications.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/saas_quota_banner.h"
#include "ormail_kit/src/screens/search_screen.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"
#include "ormail_kit/src/screens/thread_list.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/folder_drawer.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ormail_kit {

namespace {

// One inbox tab: its text, an accent underline when chosen, the unread badge.
class TabButton : public QWidget {
public:
    TabButton(QString text, qint64 count, bool chosen, std::function<void()> onTap)
        : text_(std::move(text)), count_(count), chosen_(chosen), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }
    QSize sizeHint() const override {
        // Measured in the bold weight even when the tab is not chosen, so its width does not
        // change with the choice. A text 60 wide with a badge 20 wide gives 60 + 32 + 6 + 20 =
        // 118; without a count it is 92.
        const int w = QFontMetrics(kitFont(font(), 14, 600)).horizontalAdvance(text_) + 32 +
                      (count_ > 0 ? 6 + countBadgeSize(kitFont(font(), 11, 700), QString::number(count_)).width() : 0);
        return QSize(w, 44);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Releasing outside the tab cancels the tap.
        if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = kitFont(font(), 14, chosen_ ? 600 : 500);
        p.setFont(f);
        p.setPen(chosen_ ? t.accent : t.muted);
        const int tw = QFontMetrics(f).horizontalAdvance(text_);
        p.drawText(QRect(16, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
        if (count_ > 0) {
            const QFont cf = kitFont(font(), 11, 700);
            const QString n = QString::number(count_);
            const QSize b = countBadgeSize(cf, n);
            // The badge starts 6 pixels after the text, matching the gap counted in sizeHint, and
            // is centred in the height.
            paintCountBadge(p, QRectF(16 + tw + 6, (height() - b.height()) / 2.0, b.width(), b.height()), n, chosen_, t, cf);
        }
        if (chosen_) p.fillRect(QRect(8, height() - 3, width() - 16, 3), t.accent);
    }

private:
    QString text_;
    qint64 count_;
    bool chosen_;
    std::function<void()> onTap_;
};

QWidget *hRule(const QColor &colour, bool vertical = false) {
    auto *rule = new QWidget;
    if (vertical) rule->setFixedWidth(1);
    else rule->setFixedHeight(1);
    // A plain widget leaves its background to the parent unless this is set; the palette colour
    // below would otherwise not show.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, colour);
    rule->setPalette(pal);
    return rule;
}

// The height is taken from the content's size hint at this moment, so the content must already
// hold its buttons or chips when it is passed in.
QWidget *scrollRow(QWidget *content, const QColor &line) {
    auto *wrap = new QWidget;
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new HorizontalRow(content);
    scroll->setFixedHeight(content->sizeHint().height());
    column->addWidget(scroll);
    column->addWidget(hRule(line));
    return wrap;
}

} // namespace

HomeScreen::HomeScreen(std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), onBack_(std::move(onBack)), controller_(new HomeController(this)) {
    setObjectName(QStringLiteral("ormail-home"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // the rules set below take effect.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bars must exist before they are added to the layout. Both are added, and renderBars
    // shows one of them at a time.
    buildBars();
    outer->addWidget(mainBar_);
    outer->addWidget(selectionBar_);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    outer->addLayout(columns, 1);

    // The wide layout's folder column.
    side_ = new QWidget;
    side_->setObjectName(QStringLiteral("ormail-home-side"));
    side_->setFixedWidth(kSideWidth);
    side_->setAttribute(Qt::WA_StyledBackground);
    auto *sideColumn = new QVBoxLayout(side_);
    sideColumn->setContentsMargins(0, 8, 0, 0);
    sideColumn->setSpacing(4);
    sideCompose_ = new MailComposeButton([this] { framework::detach(_compose(), QStringLiteral("mail compose")); });
    auto *composeRow = new QHBoxLayout;
    composeRow->setContentsMargins(12, 4, 12, 4);
    composeRow->addWidget(sideCompose_);
    composeRow->addStretch(1);
    sideColumn->addLayout(composeRow);
    columns->addWidget(side_);
    columns->addWidget(divider_ = hRule(QTokens::of(this).line, true));
    divider_->setObjectName(QStringLiteral("ormail-home-side-rule"));

    // The list column.
    listColumn_ = new QWidget;
    listColumn_->setObjectName(QStringLiteral("ormail-home-list-column"));
    auto *listLayout = new QVBoxLayout(listColumn_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    readOnly_ = new ReadOnlyBanner;
    offline_ = new OfflineBanner;
    listLayout->addWidget(readOnly_);
    listLayout->addWidget(offline_);
    listLayout->addWidget(new SaasQuotaBanner);
    tabs_ = new QWidget;
    tabs_->setObjectName(QStringLiteral("ormail-home-tabs"));
    new QVBoxLayout(tabs_);
    tabs_->layout()->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(tabs_);
    filters_ = new QWidget;
    filters_->setObjectName(QStringLiteral("ormail-home-filters"));
    new QVBoxLayout(filters_);
    filters_->layout()->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(filters_);
    // The body holds the spinner, the list and, when needed, one view for an error or an empty
    // result, which renderList swaps in and out.
    body_ = new QStackedWidget;
    spinner_ = new QWidget;
    spinner_->setObjectName(QStringLiteral("ormail-home-spinner"));
    auto *spin = new QVBoxLayout(spinner_);
    spin->addWidget(new QBusyRing, 0, Qt::AlignCenter);
    body_->addWidget(spinner_);
    list_ = new ThreadListView;
    body_->addWidget(list_);
    listLayout->addWidget(body_, 1);
    columns->addWidget(listColumn_);

    // The reader pane.
    columns->addWidget(hRule(QTokens::of(this).line, true));
    // No member keeps this rule. render finds it by this name to hide it with the pane, so the two
    // names must stay the same.
    columns->itemAt(columns->count() - 1)->widget()->setObjectName(QStringLiteral("ormail-home-pane-rule"));
    pane_ = new QWidget;
    pane_->setObjectName(QStringLiteral("ormail-home-pane"));
    pane_->setAttribute(Qt::WA_StyledBackground);
    paneLayout_ = new QVBoxLayout(pane_);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(pane_, 1);

    // Created as a child of the screen and kept out of the layouts, so that it floats over the
    // list; layoutFloating places it.
    fab_ = new QPushButton(this);
    fab_->setObjectName(QStringLiteral("ormail-home-compose"));
    fab_->setProperty("ormailRole", QStringLiteral("elevated"));
    fab_->setCursor(Qt::PointingHandCursor);
    fab_->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("edit"), 20, Qt::white, devicePixelRatioF()))));
    connect(fab_, &QPushButton::clicked, this, [this] { framework::detach(_compose(), QStringLiteral("mail compose")); });

    const QTokens &t = QTokens::of(this);
    setStyleSheet(QStringLiteral("#ormail-home, #ormail-home-list-column { background: %1; }"
                                 "#ormail-home-side { background: %2; }"
                                 "#ormail-home-pane { background: %3; }"
                                 "#ormail-home-compose { border-radius: 16px; padding: 14px 20px; font-size: 14px; font-weight: 600; }")
                      .arg(cssColor(t.surface), cssColor(t.soft), cssColor(t.card)));

    ThreadListView::Handlers handlers;
    handlers.tap = [this](const MailThread &thread) {
        // During a selection a tap picks or drops the thread instead of opening it. A thread is
        // represented in the selection by the uid of its head.
        if (controller_->selecting()) controller_->toggle(thread.head().uid);
        else _open(thread);
    };
    handlers.select = [this](const MailThread &thread) { controller_->toggle(thread.head().uid); };
    handlers.swipeArchive = [this](const MailThread &thread) {
        std::vector<qint64> uids;
        // A swipe covers the whole conversation: a thread with uids 9, 7 and 4 sends all three, so
        // no older message is left behind in the list.
        for (const MailRow &r : thread.rows) uids.push_back(r.uid);
        act(uids, QStringLiteral("archive"));
    };
    handlers.swipeTrash = [this](const MailThread &thread) {
        std::vector<qint64> uids;
        for (const MailRow &r : thread.rows) uids.push_back(r.uid);
        // Moving to the trash asks first, while the archive swipe above acts at once.
        framework::detach(_confirmTrash(uids), QStringLiteral("mail trash"));
    };
    // Passes fresh as true, unlike the silent reloads after a page closes.
    handlers.refresh = [this] { framework::detach(controller_->load(true), QStringLiteral("mail refresh")); };
    list_->setHandlers(std::move(handlers));
    // Scrolling reports the bar's position and its maximum, from which the controller decides
    // whether to fetch the next page.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { controller_->onScroll(value, list_->verticalScrollBar()->maximum()); });

    connect(controller_, &HomeController::changed, this, &HomeScreen::render);
    connect(controller_, &HomeController::toastRequested, this,
            [this](const QString &text, bool error) { toast(this, text, {}, error); });
    connect(&AppState::I(), &AppState::changed, this, [this] {
        render();
        // Mail data changed elsewhere (a send that outlived its page, a pane
        // action): the shown list reloads; a covered one when it shows again.
        if (isVisible() && controller_->stale()) reloadAndCount();
    });

    // Live updates while this home exists.
    Notifications &n = Notifications::instance();
    // The notification service is a singleton and can outlive this page, so its callbacks hold a
    // guarded pointer and do nothing once the controller is gone.
    QPointer<HomeController> c(controller_);
    // Marks this home as the holder of the stream. The destructor reads it to decide whether the
    // callbacks are still its own to clear.
    n.listener = this;
    n.onNew = [c](const std::vector<MailRow> &rows, std::optional<qint64> unread) {
        if (c) c->onNew(rows, unread);
    };
    n.onSync = [c] {
        if (c) c->onSync();
    };
    n.tapped.listen(this, [this](const std::optional<NotificationTap> &) { onTapped(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Only the return to the foreground matters here; the other application states are
            // ignored.
            if (state == Qt::ApplicationActive) controller_->onResumed();
        });
    framework::detach(n.startStream(), QStringLiteral("mail stream"));
    // Runs after the constructor has returned, when the caller has had the chance to place the
    // page. The toast language is handed over then and the page is drawn once more.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<HomeScreen>(this)] {
            if (!self) return;
            self->controller_->setTexts(L::of(self));
            self->render();
        },
        Qt::QueuedConnection);
    // Started after the widgets are built and the signals connected, because the load emits
    // changed as it begins and render touches nearly all of them.
    framework::detach(controller_->boot(), QStringLiteral("mail home"));
    applyWidth();
    render();
}

HomeScreen::~HomeScreen() {
    Notifications &n = Notifications::instance();
    // A newer home (another mailbox) may have taken the stream over.
    if (n.listener && n.listener != this) return;
    n.listener = nullptr;
    n.onNew = {};
    n.onSync = {};
    framework::detach(n.stopStream(), QStringLiteral("mail stream stop"));
}

void HomeScreen::onTapped() {
    Notifications &n = Notifications::instance();
    const std::optional<NotificationTap> tap = n.tapped.value();
    if (!tap) return;
    // Cleared before the message is opened, so one tap opens it once. If the reset calls the
    // listener again, the empty check above ends that call.
    n.tapped.set(std::nullopt);
    framework::detach(_openUid(tap->uid, tap->folder), QStringLiteral("mail notification open"));
}

// Builds both bars a single time. Later changes of title, count and visibility go through
// renderBars and render.
void HomeScreen::buildBars() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    mainBar_ = new QWidget;
    mainBar_->setObjectName(QStringLiteral("ormail-home-bar"));
    mainBar_->setFixedHeight(56);
    mainBar_->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(mainBar_);
    row->setContentsMargins(6, 0, 10, 0);
    row->setSpacing(0);
    // Without a back handler the button is not created and back_ is left unset.
    if (onBack_) {
        back_ = new QIconButton(QStringLiteral("back"), [this] {
            if (onBack_) onBack_();
        }, l.t("back"));
        back_->setObjectName(QStringLiteral("ormail-home-back"));
        row->addWidget(back_);
    }
    menu_ = new QIconButton(QStringLiteral("menu"), [this] { openDrawer(); });
    menu_->setObjectName(QStringLiteral("ormail-home-menu"));
    row->addWidget(menu_);
    row->addSpacing(8);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("ormail-home-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    row->addWidget(title_, 1);
    auto add = [&](const char *name, const char *icon, const char *tip, std::function<void()> fn) {
        auto *b = new QIconButton(QString::fromLatin1(icon), std::move(fn), l.t(tip));
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
    };
    add("ormail-home-search", "search", "search", [this] {
        // The lambda is a coroutine, so the page pointer is passed as a parameter, which the
        // coroutine frame keeps. A capture would vanish with the lambda object while the search
        // page is still open.
        framework::detach(
            [](QPointer<HomeScreen> self) -> QCoro::Task<void> {
                if (!self) co_return;
                auto *nav = framework::Navigator::of(self);
                if (!nav) co_return;
                // Waits until the search page closes. The page may have acted on messages, hence
                // the silent reload afterwards, which keeps the list on screen meanwhile.
                const auto closed = co_await nav->pushFor(self, new SearchScreen(self->controller_->folder()));
                if (!closed || !self) co_return;
                co_await self->controller_->load(false, true);
            }(this),
            QStringLiteral("mail search"));
    });
    add("ormail-home-refresh", "refresh", "list_refresh",
        [this] { framework::detach(controller_->load(true), QStringLiteral("mail refresh")); });
    add("ormail-home-settings", "settings", "set_title", [this] {
        framework::detach(
            [](QPointer<HomeScreen> self, QString section) -> QCoro::Task<void> {
                if (!self) co_return;
                auto *nav = framework::Navigator::of(self);
                if (!nav) co_return;
                const auto closed = co_await nav->pushFor(self, new SettingsScreen(section));
                if (!closed || !self) co_return;
                // Redrawn before the reload, so a changed language shows without waiting for the
                // server; the language code is part of the filter row's key.
                self->render();
                co_await self->controller_->load(false, true);
            }(this, QStringLiteral("general")),
            QStringLiteral("mail settings"));
    });
    row->addSpacing(6);
    const auto &me = AppState::I().me();
    // The active account goes before the user's own email address. With no user record yet the
    // address is empty and the avatar shows "?".
    const QString address = me ? (me->activeAccount.isEmpty() ? me->email : me->activeAccount) : QString();
    auto *avatar = new QAvatar(me ? me->shownName() : QStringLiteral("?"), address, 32, {}, {}, true);
    avatar->setObjectName(QStringLiteral("ormail-home-me"));
    // The name is put in front only when it differs from the address, which avoids a tooltip that
    // says the same thing twice.
    avatar->setToolTip(me && me->shownName() != address ? me->shownName() + QStringLiteral(" · ") + address : address);
    row->addWidget(avatar);

    selectionBar_ = new QWidget;
    selectionBar_->setObjectName(QStringLiteral("ormail-home-selection"));
    selectionBar_->setFixedHeight(56);
    selectionBar_->setAttribute(Qt::WA_StyledBackground);
    auto *sel = new QHBoxLayout(selectionBar_);
    sel->setContentsMargins(6, 0, 4, 0);
    sel->setSpacing(0);
    auto *clear = new QIconButton(QStringLiteral("x"), [this] { controller_->clearSelection(); });
    clear->setObjectName(QStringLiteral("ormail-sel-clear"));
    sel->addWidget(clear);
    sel->addSpacing(8);
    selCount_ = new QLabel;
    selCount_->setObjectName(QStringLiteral("ormail-sel-count"));
    selCount_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    sel->addWidget(selCount_, 1);
    auto selAction = [&](const char *name, const char *icon, const char *tip, const char *op) {
        auto *b = new QIconButton(
            QString::fromLatin1(icon),
            [this, op = QString::fromLatin1(op)] {
                // A copy, because the action clears the selection before its request is sent, and
                // the trash dialog waits while the selection may change.
                const std::vector<qint64> uids = controller_->selected();
                if (op == QLatin1String("trash")) framework::detach(_confirmTrash(uids), QStringLiteral("mail trash"));
                else act(uids, op);
            },
            l.t(tip));
        b->setObjectName(QString::fromLatin1(name));
        sel->addWidget(b);
    };
    selAction("ormail-sel-read", "check", "bulk_read", "read");
    selAction("ormail-sel-archive", "archive", "act_archive", "archive");
    selAction("ormail-sel-spam", "alert", "act_spam", "spam");
    selAction("ormail-sel-trash", "trash", "act_trash", "trash");
    sel->addSpacing(4);
    mainBar_->setStyleSheet(QStringLiteral("#ormail-home-bar { background: %1; border-bottom: 1px solid %2; }")
                                .arg(cssColor(t.surface), cssColor(t.line)));
    selectionBar_->setStyleSheet(QStringLiteral("#ormail-home-selection { background: %1; border-bottom: 1px solid %2; }")
                                     .arg(cssColor(t.accentWeak), cssColor(t.line)));
}

void HomeScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // After the page that covered it closes, that page's own reload goes
    // first; only a change that nothing reloads yet is fetched here.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<HomeScreen>(this)] {
            // A reload started by the closing page records the data version as it begins, so
            // stale() is already false here and the list is not fetched twice. Visibility is
            // checked again because the page may have been covered in the meantime.
            if (self && self->isVisible() && self->controller_->stale()) self->reloadAndCount();
        },
        Qt::QueuedConnection);
}

void HomeScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    applyWidth();
    layoutFloating();
}

// Run from the constructor and on each resize. setWide returns a row only when the layout narrows
// while a message is in the pane.
void HomeScreen::applyWidth() {
    const bool wide = width() >= kWideFrom;
    const std::optional<MailRow> moved = controller_->setWide(wide);
    if (!moved) {
        // setWide emits changed only when the width class flips, so this call covers the resizes
        // within one class.
        render();
        return;
    }
    // The pane's message goes on as a full page.
    QPointer<HomeScreen> self(this);
    const MailRow row = *moved;
    // The pane is already empty at this point, but its folder is still known, and the uid means
    // nothing without it.
    const QString folder = controller_->paneFolder();
    QMetaObject::invokeMethod(
        this,
        [self, row, folder] {
            if (!self) return;
            auto *nav = framework::Navigator::of(self);
            if (!nav) return;
            // Pushed from the event loop, so that no page is opened in the middle of a resize. No
            // reload follows here when that reader closes.
            framework::detach(nav->pushFor(self, new ReaderScreen(row, folder)),
                              QStringLiteral("mail reader"));
        },
        Qt::QueuedConnection);
}

// Places what lies outside the layouts, and so has to run on each resize and whenever the button's
// text or visibility may have changed.
void HomeScreen::layoutFloating() {
    fab_->adjustSize();
    // Keeps a 16 pixel margin to the lower right corner: in a page of 400 by 800 a button of 120
    // by 48 lands at 264, 736.
    fab_->move(width() - fab_->width() - 16, height() - fab_->height() - 16);
    fab_->raise();
    if (scrim_) scrim_->setGeometry(rect());
    if (drawer_) {
        drawer_->setFixedHeight(height());
        // Raised after the button, so that an open drawer covers it.
        drawer_->raise();
    }
}

// Derives all that is shown from the controller and the user record and keeps no state between
// calls except the keys and created widgets. It can be called at any time and any number of times.
void HomeScreen::render() {
    if (!controller_) return;
    const bool wide = controller_->wide();
    const auto &me = AppState::I().me();
    const bool readOnly = me && me->isReadOnly();
    side_->setVisible(wide);
    divider_->setVisible(wide);
    sideCompose_->setVisible(!readOnly);
    // The fixed folder column is made the first time the layout is wide and kept from then on.
    // Narrowing merely hides it, and it goes on receiving the folder and counts below.
    if (wide && !sideDrawer_) {
        sideDrawer_ = new FolderDrawer(
            true, controller_->folder(), controller_->counts(),
            [this](const QString &path, const QString &label) { controller_->goFolder(path, label); },
            [this] { reloadAndCount(); }, side_);
        side_->layout()->addWidget(sideDrawer_);
    }
    if (sideDrawer_) {
        sideDrawer_->setFolder(controller_->folder());
        sideDrawer_->setCounts(controller_->counts());
    }
    // An open sliding drawer is updated too, so counts that arrive while it is open show at once.
    if (drawer_) {
        drawer_->setFolder(controller_->folder());
        drawer_->setCounts(controller_->counts());
    }
    if (wide) {
        listColumn_->setFixedWidth(kListWidth);
    } else {
        // setFixedWidth sets both the minimum and the maximum, so both must be lifted for the list
        // to take the full width again.
        listColumn_->setMinimumWidth(0);
        listColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The lookup can give null, hence the check in the loop.
    for (QWidget *w : {pane_, findChild<QWidget *>(QStringLiteral("ormail-home-pane-rule"))})
        if (w) w->setVisible(wide);
    // In the wide layout the folder column has its own compose button. A read-only user gets
    // neither.
    fab_->setVisible(!wide && !readOnly);
    if (menu_) menu_->setVisible(!wide);
    readOnly_->setVisible(readOnly);
    offline_->setVisible(controller_->offline());
    renderBars();
    renderTabs();
    renderFilters();
    renderList();
    renderPane();
    layoutFloating();
}

void HomeScreen::renderBars() {
    const L l = L::of(this);
    const bool selecting = controller_->selecting();
    mainBar_->setVisible(!selecting);
    selectionBar_->setVisible(selecting);
    title_->setText(controller_->title(l));
    // Counts selected threads, since each is represented by one uid.
    selCount_->setText(QString::number(controller_->selected().size()));
    fab_->setText(l.t("compose"));
}

void HomeScreen::renderTabs() {
    const bool show = controller_->showTabs();
    tabs_->setVisible(show);
    if (!show) return;
    QString key = controller_->tab();
    // The chosen tab and all counts form the key, as in "principal|atualizacoes=2|principal=5".
    // The map is sorted by name, so equal counts give an equal key.
    for (const auto &[tab, n] : controller_->tabCounts()) key += QLatin1Char('|') + tab + QLatin1Char('=') + QString::number(n);
    if (key == tabsKey_) return;
    tabsKey_ = key;
    while (QLayoutItem *item = tabs_->layout()->takeAt(0)) {
        // Deleted later and not at once: a tap on a tab leads through setTab and changed back to
        // here while that button's own mouse handler is still running.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const L l = L::of(this);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    for (const QString &tab : HomeController::tabs()) {
        const auto it = controller_->tabCounts().find(tab);
        // A tab the server sent no count for is treated as zero, and a zero draws no badge.
        const qint64 n = it == controller_->tabCounts().end() ? 0 : it->second;
        auto *b = new TabButton(l.t(QStringLiteral("tab_") + tab), n, tab == controller_->tab(),
                                [this, tab] { controller_->setTab(tab); });
        b->setObjectName(QStringLiteral("ormail-tab-") + tab);
        row->addWidget(b);
    }
    row->addStretch(1);
    tabs_->layout()->addWidget(scrollRow(content, QTokens::of(this).line));
}

void HomeScreen::renderFilters() {
    // The language code is included, so the chips are rebuilt when the language changes, even with
    // the same filter.
    const QString key = controller_->filter() + L::of(this).code();
    if (key == filtersKey_) return;
    filtersKey_ = key;
    while (QLayoutItem *item = filters_->layout()->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const L l = L::of(this);
    // Matched to HomeController::filters by position; a filter added there needs its label at the
    // same place here.
    static const char *const labels[] = {"kit_filter_all", "kit_filter_unread", "kit_filter_attach", "kit_filter_star"};
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    for (int i = 0; i < HomeController::filters().size(); ++i) {
        const QString filter = HomeController::filters()[i];
        auto *chip = new QChip(l.t(labels[i]), {}, [this, filter] { controller_->setFilter(filter); },
                               filter == controller_->filter());
        chip->setObjectName(QStringLiteral("ormail-filter-") + filter);
        row->addWidget(chip);
    }
    row->addStretch(1);
    filters_->layout()->addWidget(scrollRow(content, QTokens::of(this).line));
}

// Chooses one of spinner, error view, empty view and list. An empty key stands for the list; any
// other key names the view to show and carries what its content depends on.
void HomeScreen::renderList() {
    const HomeController &c = *controller_;
    const L l = L::of(this);
    const bool noRows = c.rows().empty();
    const auto visible = c.visible();
    QString key;
    // The spinner appears only when there is nothing to show. With rows at hand the old list stays
    // until the new one arrives.
    if (c.loading() && noRows) {
        body_->setCurrentWidget(spinner_);
        // Forgetting the key forces a new view after the spinner. A retry that fails again would
        // otherwise find the key "error" unchanged and show the earlier failure.
        caseKey_.clear();
        return;
    }
    // An error takes the page only when there are no rows. With the "star" filter, 50 loaded rows
    // and no match, the key is "opening" while another page is being fetched and "none|50"
    // afterwards; the number makes the text follow when more rows have been searched.
    if (c.error() && noRows) key = QStringLiteral("error");
    else if (visible.empty() && c.filter() != QLatin1String("all") && !c.threads().empty())
        key = c.loadingMore() ? QStringLiteral("opening") : QStringLiteral("none|") + QString::number(c.rows().size());
    else if (!c.threads().empty()) key.clear();
    else key = QStringLiteral("empty|") + c.folder();

    if (key.isEmpty()) {
        // The list: every visible thread, then the footer.
        QList<ThreadItem> items;
        items.reserve(qsizetype(visible.size()) + 1);
        const std::optional<MailRow> &pane = c.paneRow();
        for (const MailThread *t : visible) {
            ThreadItem item;
            item.thread = *t;
            // The folder the rows came from, which after a folder switch can still be the previous
            // one.
            item.folder = c.rowsFolder();
            item.selected = c.isSelected(t->head().uid);
            item.selecting = c.selecting();
            // Marks the thread whose message is open in the pane. The comparison is by the head's
            // uid, as in the selection.
            item.active = c.wide() && pane && pane->uid == t->head().uid;
            items.push_back(std::move(item));
        }
        ThreadItem footer;
        footer.footer = true;
        // While rows are missing the footer spins, which tells the user that scrolling brings
        // more. Once 120 of 120 are loaded it reads "120 / 120".
        footer.footerSpinner = qint64(c.rows().size()) < c.total();
        if (!footer.footerSpinner) footer.footerText = QStringLiteral("%1 / %2").arg(c.rows().size()).arg(c.total());
        items.push_back(std::move(footer));
        list_->model().setItems(std::move(items));
        body_->setCurrentWidget(list_);
        caseKey_.clear();
        return;
    }
    // The list is hidden in these cases, so its items are let go rather than kept from an earlier
    // state.
    list_->model().setItems({});
    // The same case again keeps the view it has, which avoids a rebuild on each changed signal.
    if (key == caseKey_ && caseView_) {
        body_->setCurrentWidget(caseView_);
        return;
    }
    caseKey_ = key;
    if (caseView_) {
        body_->removeWidget(caseView_);
        // Postponed, since the signal that led here may have started in a widget inside this view.
        caseView_->deleteLater();
    }
    QWidget *view = nullptr;
    if (key == QLatin1String("error")) {
        view = new QError(c.error(), [this] { framework::detach(controller_->load(), QStringLiteral("mail retry")); });
        view->setObjectName(QStringLiteral("ormail-home-error"));
    } else {
        QWidget *empty = nullptr;
        int height = 360;
        if (key == QLatin1String("opening")) {
            empty = new QEmpty(QStringLiteral("search"), l.t("opening"));
            height = 300;
        } else if (key.startsWith(QLatin1String("none|"))) {
            empty = new QEmpty(QStringLiteral("search"), l.t("kit_filter_none", {{QStringLiteral("n"), QString::number(c.rows().size())}}));
            height = 300;
        } else {
            empty = new QEmpty(QStringLiteral("inbox"), c.folder() == HomeController::kTrash ? l.t("empty_none") : l.t("empty_tab"));
        }
        empty->setFixedHeight(height);
        view = new QWidget;
        view->setObjectName(QStringLiteral("ormail-home-empty"));
        auto *column = new QVBoxLayout(view);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(empty);
        column->addStretch(1);
        // Only the empty views are watched, for the pull handled in eventFilter. The error view
        // has its own retry button.
        view->installEventFilter(this);
    }
    caseView_ = view;
    body_->addWidget(view);
    body_->setCurrentWidget(view);
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *e) {
    if (watched == scrim_ && e->type() == QEvent::MouseButtonRelease) {
        closeDrawer();
        // The release is consumed, so the tap that closes the drawer does not also reach something
        // else.
        return true;
    }
    // Pulling an empty list down refreshes it, as the list does.
    if (watched == caseView_ && e->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(e);
        // A positive vertical delta means scrolling up, which at the top of an empty page is the
        // pull. The event is still passed on afterwards.
        if (wheel->angleDelta().y() >= ThreadListView::kPullToRefresh)
            framework::detach(controller_->load(true), QStringLiteral("mail refresh"));
    }
    return QWidget::eventFilter(watched, e);
}

void HomeScreen::renderPane() {
    if (!controller_->wide()) {
        // With the key cleared, the next wide layout builds its pane content anew, whatever was
        // shown before.
        paneKey_.clear();
        return;
    }
    const std::optional<MailRow> &row = controller_->paneRow();
    const QString folder = controller_->paneFolder();
    // Folder, uid and opening number make up the key, for example "pane_INBOX_42_3". The number
    // makes a second opening of the same message differ from the first.
    const QString key = row ? QStringLiteral("pane_%1_%2_%3").arg(folder).arg(row->uid).arg(controller_->paneGen())
                            : QStringLiteral("placeholder");
    // Without this return each changed signal, even one for new counts, would replace the reader
    // and lose the user's place in it.
    if (key == paneKey_) return;
    paneKey_ = key;
    while (QLayoutItem *item = paneLayout_->takeAt(0)) {
        // The reader's own close callback can lead here through closePane, so it must outlive this
        // call.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!row) {
        const L l = L::of(this);
        auto *placeholder = new QWidget;
        placeholder->setObjectName(QStringLiteral("ormail-pane-placeholder"));
        auto *column = new QVBoxLayout(placeholder);
        column->addStretch(1);
        column->addWidget(new QIcon(QStringLiteral("mail"), 64), 0, Qt::AlignHCenter);
        auto *text = new QLabel(l.t("kit_pick_mail"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(QTokens::of(this).muted)));
        column->addWidget(text);
        column->addStretch(1);
        paneLayout_->addWidget(placeholder);
        return;
    }
    // The siblings are the heads of the threads shown, when the list shows the pane's folder.
    std::vector<MailRow> heads;
    std::optional<int> index;
    if (folder == controller_->rowsFolder())
        for (const MailThread *t : controller_->visible()) {
            // The size is taken before the head is added, so it equals that head's position: with
            // heads 9, 7 and 4, row 7 gets index 1. If the row heads no shown thread, the index
            // stays unset and the reader gets no siblings.
            if (t->head().uid == row->uid) index = int(heads.size());
            heads.push_back(t->head());
        }
    QPointer<HomeController> c(controller_);
    auto *reader = new ReaderScreen(*row, folder, index ? std::optional<std::vector<MailRow>>(heads) : std::nullopt, index,
                                    true, [c](bool changed) {
                                        // closePane empties the pane and reloads when the reader
                                        // reports a change. The pointer is guarded because the
                                        // reader is deleted later and might outlast the
                                        // controller.
                                        if (c) c->closePane(changed);
                                    });
    reader->setProperty("paneKey", key);
    paneLayout_->addWidget(reader);
}

// A silent reload followed by the counts. Each step checks the controller again, since the page
// may have been closed during the wait before it.
void HomeScreen::reloadAndCount() {
    framework::detach(
        [](QPointer<HomeController> c) -> QCoro::Task<void> {
            if (!c) co_return;
            co_await c->load(false, true);
            if (!c) co_return;
            co_await c->loadCounts();
        }(controller_),
        QStringLiteral("mail home reload"));
}

void HomeScreen::openDrawer() {
    // One drawer at a time, and none in the wide layout, where the folder column takes its place.
    if (drawer_ || controller_->wide()) return;
    // The scrim is created on first use and then just shown and hidden; its event filter turns a
    // tap beside the drawer into closing it.
    if (!scrim_) {
        scrim_ = new QWidget(this);
        scrim_->setObjectName(QStringLiteral("ormail-drawer-scrim"));
        scrim_->setStyleSheet(QStringLiteral("#ormail-drawer-scrim { background: rgba(0, 0, 0, 90); }"));
        scrim_->setAttribute(Qt::WA_StyledBackground);
        scrim_->installEventFilter(this);
    }
    scrim_->setGeometry(rect());
    scrim_->show();
    scrim_->raise();
    auto *drawer = new FolderDrawer(
        false, controller_->folder(), controller_->counts(),
        [this](const QString &path, const QString &label) { controller_->goFolder(path, label); },
        [this] { reloadAndCount(); }, this);
    drawer->setOnClose([this] { closeDrawer(); });
    drawer->setStyleSheet(QStringLiteral("#ormail-drawer { background: %1; }").arg(cssColor(QTokens::of(this).surface)));
    drawer->setFixedHeight(height());
    // Placed just beyond the left edge before it is shown, so it does not flash at its final
    // position before the slide begins.
    drawer->move(-FolderDrawer::kWidth, 0);
    drawer->show();
    drawer->raise();
    drawer_ = drawer;
    // The animation is a child of the drawer, so it cannot go on moving a drawer that has been
    // deleted.
    auto *slide = new QPropertyAnimation(drawer, "pos", drawer);
    slide->setDuration(220);
    slide->setStartValue(QPoint(-FolderDrawer::kWidth, 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeScreen::closeDrawer() {
    if (!drawer_) return;
    FolderDrawer *drawer = drawer_;
    // Cleared before the slide starts: a second call then returns at once, render stops updating
    // the leaving drawer, and a new one can be opened meanwhile.
    drawer_ = nullptr;
    if (scrim_) scrim_->hide();
    auto *slide = new QPropertyAnimation(drawer, "pos", drawer);
    slide->setDuration(180);
    // Starts from where the drawer is now, so closing it halfway through its opening does not make
    // it jump.
    slide->setStartValue(drawer->pos());
    slide->setEndValue(QPoint(-FolderDrawer::kWidth, 0));
    // The drawer is deleted only after it has left the view, and each opening builds a new one.
    connect(slide, &QPropertyAnimation::finished, drawer, &QObject::deleteLater);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Started without waiting. The controller updates the list at once and reports the outcome through
// its toast signal.
void HomeScreen::act(std::vector<qint64> uids, const QString &op) {
    framework::detach(controller_->act(std::move(uids), op), QStringLiteral("mail action"));
}

// uids is taken by value and kept in the coroutine frame, so the answer applies to the messages
// chosen when the dialog opened, even if the selection changes behind it.
QCoro::Task<void> HomeScreen::_confirmTrash(std::vector<qint64> uids) {
    QPointer<HomeScreen> self(this);
    const L l = L::of(this);
    const bool yes = co_await confirm(this, l.t("dlg_del_t"), l.t("dlg_del_one"), l.t("act_trash"), true);
    if (!self || !yes) co_return;
    act(std::move(uids), QStringLiteral("trash"));
}

void HomeScreen::_open(const MailThread &thread) {
    // The rows shown may still be those of the folder before a switch.
    const QString folder = controller_->rowsFolder();
    const MailRow head = thread.head();
    // Drafts go to the composer in both layouts; other messages go to the pane or to a reader
    // page.
    if (folder == HomeController::kDrafts) {
        framework::detach(_openDraft(head), QStringLiteral("mail draft"));
        return;
    }
    if (controller_->wide()) {
        // The unread state is passed along, so that the controller can reload a little later and
        // show the thread as read.
        controller_->openInPane(head, folder, thread.unread());
        return;
    }
    std::vector<MailRow> heads;
    int index = -1;
    // All loaded threads are offered as siblings here, including those the quick filter hides,
    // while the pane offers the visible ones. The index is the position of the tapped head in this
    // list.
    for (const MailThread &t : controller_->threads()) {
        if (t.head().uid == head.uid) index = int(heads.size());
        heads.push_back(t.head());
    }
    framework::detach(pushThenReload(new ReaderScreen(head, folder, heads, index)),
                      QStringLiteral("mail reader"));
}

QCoro::Task<void> HomeScreen::pushThenReload(QWidget *page, bool counts) {
    QPointer<HomeScreen> self(this);
    auto *nav = framework::Navigator::of(this);
    if (!nav) {
        // The page has no owner until it is pushed, so it is deleted here when there is no
        // navigator to take it.
        delete page;
        co_return;
    }
    const auto closed = co_await nav->pushFor(this, page);
    // The reload runs only after the push reports a close and while this page still exists.
    if (!closed || !self) co_return;
    co_await controller_->load(false, true);
    // The counts are fetched second and only on request, since closing a page need not have
    // changed them.
    if (!self || !counts) co_return;
    co_await controller_->loadCounts();
}

QCoro::Task<void> HomeScreen::_openDraft(MailRow row) {
    QPointer<HomeScreen> self(this);
    ComposeArgs args;
    args.mode = ComposeMode::newMail;
    args.draftUid = row.uid;
    try {
        const MailMessage m = co_await MailApi(AppState::I()).message(row.uid, HomeController::kDrafts);
        if (!self) co_return;
        args.to = m.to;
        args.cc = m.cc;
        args.bcc = m.bcc;
        args.subject = m.subject;
        // The body field takes HTML, so a plain text draft is escaped first; a text such as "a <
        // b" would otherwise be read as markup.
        args.bodyHtml = m.html.isEmpty() ? escapeHtml(m.text) : m.html;
    } catch (...) {
        if (!self) co_return;
        args.subject = row.subject;
    }
    // The list is reloaded after the composer closes, as sending or saving changes what the drafts
    // folder holds.
    co_await pushThenReload(new ComposeScreen(std::move(args)));
}

QCoro::Task<void> HomeScreen::_compose() {
    ComposeArgs args;
    args.mode = ComposeMode::newMail;
    co_await pushThenReload(new ComposeScreen(std::move(args)));
}

QCoro::Task<void> HomeScreen::_openUid(qint64 uid, QString folder) {
    QPointer<HomeScreen> self(this);
    // The row is looked up first, because a notification carries just a uid and a folder, while
    // the reader needs a row.
    const std::optional<MailRow> row = co_await controller_->findUid(uid, folder);
    if (!self || !row) co_return;  // gone: nothing opens
    if (controller_->wide()) {
        // Opened without arming the delayed reload that a tap on an unread thread starts.
        controller_->openInPane(*row, folder, false);
        co_return;
    }
    co_await pushThenReload(new ReaderScreen(*row, folder));
}

} // namespace ormail_kit

/*
 * Shows the mail client as one of two pages in a stack: its own page with the busy and failure
 * views, or a navigator with the kit's pages. The constructor builds the first page, listens to
 * AppState and starts the kit. From then on render() derives everything visible from AppState and
 * retrying_, so start() and retry() only set work going and leave the result to it. The navigator
 * is tied to the account and session generation it was built for and is replaced or dropped when
 * these change.
 */
#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/clock.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include "platform/launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>


namespace ormail_kit {

namespace {

// The label has no parent yet; the layout it is added to hands it to that layout's widget.
QLabel *centred(const QString &text, const QString &style) {
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

const QString kMuted = QStringLiteral("color: #6b7280;");

} // namespace

OrmailEmbedScreen::OrmailEmbedScreen(OrmailHost *host, std::function<void()> onBack, QString webUrl, QString lang,
                                     QWidget *parent)
    : QWidget(parent), host_(host), onBack_(std::move(onBack)), webUrl_(std::move(webUrl)), lang_(std::move(lang)) {
    setObjectName(QStringLiteral("ormail-embed"));
    // The kit's language and look for every page below this view.
    environment_ = new KitEnvironment(lang_.isEmpty() ? QStringLiteral("en") : lang_,
                                      QTokens::forBrand(kitThemeBrand(), palette().color(QPalette::Window).lightness() < 128),
                                      this);
    // Attached before the pages are built, because text() looks up its strings through this
    // widget.
    environment_->attach(this);
    // The rules of the kit's components (outlined and text buttons, inputs, dialogs) for every page below.
    setStyleSheet(ormailTheme(kitThemeBrand(), environment_->tokens().dark, {}, font().family()).styleSheet);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget;
    outer->addWidget(stack_);

    // The page of its own while not signed in: bar, then busy or failure.
    page_ = new QWidget;
    auto *layout = new QVBoxLayout(page_);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *bar = new QHBoxLayout;
    if (onBack_) bar->addWidget(backButton("ormail-back"));
    auto *title = new QLabel(QStringLiteral("OrMail"));
    title->setObjectName(QStringLiteral("ormail-title"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    layout->addStretch(1);

    busy_ = new QWidget;
    auto *busyLayout = new QVBoxLayout(busy_);
    busyLayout->setSpacing(14);
    busyLayout->addWidget(new QBusyRing(AppState::kEmbeddedAccent), 0, Qt::AlignHCenter);
    QLabel *opening = centred(text("kit_embed_opening"), kMuted);
    opening->setObjectName(QStringLiteral("ormail-opening"));
    busyLayout->addWidget(opening);
    layout->addWidget(busy_);

    failure_ = new QWidget;
    auto *failLayout = new QVBoxLayout(failure_);
    QLabel *icon = centred(QStringLiteral("✉"), QStringLiteral("font-size: 44px;") + kMuted);
    failLayout->addWidget(icon);
    QLabel *failTitle = centred(text("kit_embed_fail"), QStringLiteral("font-size: 15px;"));
    failTitle->setObjectName(QStringLiteral("ormail-fail-title"));
    failLayout->addWidget(failTitle);
    failureText_ = centred(QString(), QStringLiteral("font-size: 13px;") + kMuted);
    failureText_->setObjectName(QStringLiteral("ormail-failed"));
    failLayout->addWidget(failureText_);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *retryButton = new QPushButton(text("app_retry"));
    retryButton->setObjectName(QStringLiteral("ormail-retry"));
    retryButton->setDefault(true);
    connect(retryButton, &QPushButton::clicked, this, &OrmailEmbedScreen::retry);
    buttons->addWidget(retryButton);
    const QUrl web(webUrl_);
    // An empty address, a relative one or one with another scheme gets no button. The host check
    // also guarantees that the button has a label.
    if (web.isValid() && (web.scheme() == QLatin1String("https") || web.scheme() == QLatin1String("http")) &&
        !web.host().isEmpty()) {
        auto *webButton = new QPushButton(web.host());
        webButton->setObjectName(QStringLiteral("ormail-web"));
        connect(webButton, &QPushButton::clicked, this, [web] {
            framework::detach(platform::Launcher::I().openUrl(web), QStringLiteral("open web mail"));
        });
        buttons->addWidget(webButton);
    }
    buttons->addStretch(1);
    failLayout->addLayout(buttons);
    layout->addWidget(failure_);
    // With one part of stretch above and two below, 300 spare pixels split into 100 over the
    // content and 200 under it.
    layout->addStretch(2);
    stack_->addWidget(page_);

    // Connected before start() so that a change raised during the start is not missed. The
    // render() after it sets the first view even if no signal came.
    connect(&AppState::I(), &AppState::changed, this, &OrmailEmbedScreen::render);
    start();
    render();
}

QString OrmailEmbedScreen::text(const char *key) const { return L::of(this).t(key); }

void OrmailEmbedScreen::start() {
    // Without a host nothing is started, and the view simply follows the state AppState already
    // has.
    if (!host_) return;
    framework::detach(OrmailKit::start(host_), QStringLiteral("mail start"));
}

void OrmailEmbedScreen::retry() {
    if (retrying_) return;
    // Set before render() so the busy view replaces the failure at once, even while the old error
    // is still stored. It also makes further clicks do nothing until the retry ends.
    retrying_ = true;
    render();
    framework::detach(runRetry(), QStringLiteral("mail retry"));
}

QCoro::Task<void> OrmailEmbedScreen::runRetry() {
    // The view can be closed while the retry is awaited. The guarded pointer turns null then, and
    // the coroutine leaves without touching members.
    QPointer<OrmailEmbedScreen> self(this);
    auto retrying = AppState::I().embedRetry();
    co_await std::move(retrying);
    if (!self) co_return;
    // Cleared before render(), which would otherwise keep showing the busy view after a failed
    // retry. The outcome itself is read from AppState.
    retrying_ = false;
    render();
}

void OrmailEmbedScreen::render() {
    const AppState &app = AppState::I();
    // The stack belongs to one session of one mailbox. A new ticket sign-in after a
    // refused token keeps the user and the mailbox, so the open pages and what was
    // typed in them wait behind the busy or failure view; a sign-out or wipe ends it.
    if (pages_ && (!app.me() || app.sessionGeneration() != shownSession_)) {
        // Deletion is deferred because the change that led here may come from a page inside this
        // stack. Clearing the pointer at once makes the signed-in branch below build a new one.
        pages_->deleteLater();
        pages_ = nullptr;
    }
    // This branch relies on me() being set whenever signedIn() is true.
    if (app.signedIn()) {
        const QString account = app.me()->activeAccount;
        if (!pages_ || account != shownAccount_) {
            // A new mailbox gets a new stack from its first page.
            if (pages_) pages_->deleteLater();
            // Both values are recorded with the new stack, as later calls compare against them. A
            // token renewed within the same generation and account keeps the open pages, while a
            // new generation drops them.
            shownAccount_ = account;
            shownSession_ = app.sessionGeneration();
            pages_ = new framework::Navigator;
            pages_->setObjectName(QStringLiteral("ormail-ready"));
            stack_->addWidget(pages_);
            // pages_ must already be assigned here, since homePage() uses it as the parent of the
            // new screen.
            framework::detach(pages_->push(homePage(), QStringLiteral("mail-home")), QStringLiteral("mail home"));
        }
        stack_->setCurrentWidget(pages_);
        state_ = QStringLiteral("ready");
        return;
    }
    stack_->setCurrentWidget(page_);
    // No error yet counts as still opening. A stored error shows as a failure only once neither a
    // retry nor a sign-in is running.
    const bool busy = !app.lastError() || retrying_ || app.signingIn();
    busy_->setVisible(busy);
    failure_->setVisible(!busy);
    // Not being busy implies that lastError() holds a value, so it is read only in that case.
    if (!busy) failureText_->setText(errText(L::of(this), app.lastError()));
    state_ = busy ? QStringLiteral("opening") : QStringLiteral("failed");
}

QPushButton *OrmailEmbedScreen::backButton(const char *name) {
    auto *back = new QPushButton(QStringLiteral("←"));
    back->setObjectName(QString::fromLatin1(name));
    back->setFlat(true);
    back->setToolTip(text("back"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (onBack_) onBack_();
    });
    return back;
}

QWidget *OrmailEmbedScreen::homePage() {
    std::function<void()> back;
    // Without a back action the function stays empty, so the home screen receives an empty one
    // rather than a wrapper that would call nothing. Capturing this is fine for the page's
    // lifetime, as it sits below this view.
    if (onBack_) back = [this] { onBack_(); };
    return new HomeScreen(std::move(back), pages_);
}

} // namespace ormail_kit

/*
 * Hosts the office view inside an app page and opens a person's chat beside it. The first show
 * builds the view, a change of language replaces it, and the page area's signal switches it
 * between active and idle. A chat request from the view starts a coroutine that waits for the
 * conversation, takes a picture of the current page and pushes a page on the root navigator that
 * draws this picture dimmed behind the chat. Callbacks and the coroutine hold the screen through
 * QPointer, as it may be destroyed while they are pending.
 */
#include "zelto/screens/office/office_screen.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/office/office_v3_source.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/tween.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

namespace {

// The office page's background, under the office and in its safe area.
const QColor kOfficeBackground = QColor::fromRgba(0xFF14111F);
const QString kPersonChatRoute = QStringLiteral("office_person_chat");

// A conversation at the right edge of the window over the dimmed page below,
// sliding in from that edge; a click beside it closes it.
class PersonChatPage : public QWidget {
public:
    // Takes over the chat widget by becoming its parent. The slide starts at 1, fully hidden, and
    // runs to 0; each step calls place().
    PersonChatPage(QWidget *chat, const QPixmap &below)
        : chat_(chat), below_(below), slide_([this](double) { place(); }, framework::Tween::Curve::EaseOutCubic) {
        setObjectName(QStringLiteral("office-person-chat"));
        setAccessibleName(QStringLiteral("ZELTO"));
        chat->setParent(this);
        chat->setAutoFillBackground(true);
        // The share of the chat's width still beyond the right edge.
        slide_.jumpTo(1);
        slide_.animateTo(0, OfficeScreen::kPersonChatSlide);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        place();
        QWidget::resizeEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (!below_.isNull()) p.drawPixmap(rect(), below_);
        // The picture is stretched to the page, then covered with black at alpha 110 of 255, about
        // 43 percent.
        p.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent *e) override {
        // Presses on the chat are ignored. Beside it, the page pops only while it is the current
        // one, so a repeated press cannot close the page underneath.
        if (chat_->geometry().contains(e->position().toPoint())) return;
        auto *nav = framework::Navigator::of(this);
        if (nav && nav->currentPage() == this) nav->pop();
    }

private:
    // In a window 1000 wide the chat is 460 wide: its left edge is at 1000 when the slide is 1, at
    // 770 when it is 0.5 and at 540 when it is 0.
    void place() {
        const int w = OfficeScreen::personChatWidth(width());
        const int hidden = static_cast<int>(std::lround(slide_.value() * w));
        chat_->setGeometry(width() - w + hidden, 0, w, height());
    }

    // The slide's callback uses chat_, so slide_ stays declared after it: members are built in
    // this order and destroyed in reverse.
    QWidget *chat_;
    QPixmap below_;
    framework::Tween slide_;
};

} // namespace

// A window of 719 gives the chat all 719; from 720 on it gets 460.
int OfficeScreen::personChatWidth(int windowWidth) {
    return windowWidth < kPersonChatFullFrom ? windowWidth : kPersonChatWidth;
}

const orvane_sales_design_tv::OV3Persona &OfficeScreen::receptionPersona() {
    static const orvane_sales_design_tv::OV3Persona persona{QStringLiteral("zelto_reception"),
                                                            QStringLiteral("ZELTO Reception")};
    return persona;
}

QString OfficeScreen::baseUrl() {
    QString base = AppConfig::revave(QString());
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

OfficeScreen::OfficeScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("office-screen"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kOfficeBackground);
    setPalette(p);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Before the first show there is no view and nothing to do, since build() reads the language
    // itself. Later the view is rebuilt only if the server's form of the language really differs.
    AppLang::code().listen(this, [this](const QString &) {
        if (view_ && view_->lang() != AppLang::apiLang()) build();
    });
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &OfficeScreen::updateActive);
}

bool OfficeScreen::pageActive() const {
    const DesktopPageScope *scope = DesktopPageScope::of(this);
    return !scope || DesktopPane::I().currentPage() == scope;
}

void OfficeScreen::updateActive() {
    if (view_) view_->setActive(pageActive());
}

void OfficeScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!view_) build();
    updateActive();
}

void OfficeScreen::build() {
    const QString lang = AppLang::apiLang();
    orvane_sales_design_tv::SdtvHost host;
    host.base = baseUrl();
    // The view keeps this handler, so it holds the screen weakly; personChat checks it again after
    // its wait.
    host.openChat = [screen = QPointer<OfficeScreen>(this)](qint64 userId) {
        framework::detach(personChat(screen, userId), QStringLiteral("office person chat"));
    };
    // Whether there is a way back is decided at build time, but the stack can change later, so the
    // handler asks again before it pops.
    QPointer<framework::Navigator> nav = framework::Navigator::of(this);
    if (nav && nav->canPop())
        host.onBack = [nav] {
            if (nav && nav->canPop()) nav->pop();
        };
    // Deleting the old view also clears view_ and takes it out of the layout; on the first build
    // this does nothing. The persona is set next, before the new view is constructed.
    delete view_.data();
    orvane_sales_design_tv::setOV3Persona(receptionPersona());
    auto *view = new orvane_sales_design_tv::AiOfficeV2View(std::make_shared<OfficeV3Source>(), lang, std::move(host),
                                                            true, pageActive(), this);
    view->setObjectName(QStringLiteral("office-") + lang);
    layout()->addWidget(view);
    view_ = view;
}

// Static and with the pointer passed by value, so the coroutine never relies on `this` after a
// wait.
QCoro::Task<void> OfficeScreen::personChat(QPointer<OfficeScreen> screen, qint64 userId) {
    auto opening = ChatController::I().openDirectWith(userId);
    const std::optional<qint64> conversation = co_await std::move(opening);
    if (!screen || !screen->isVisible() || !conversation) co_return;  // the office is no longer shown
    framework::Navigator *nav = framework::Navigator::root();
    if (!nav) co_return;
    QPixmap below;
    // The picture has to be taken before the push, while the page below is still the current one.
    if (QWidget *current = nav->currentPage()) below = current->grab();
    auto shown = nav->push(new PersonChatPage(new ChatRoomScreen(*conversation), below), kPersonChatRoute);
    co_await std::move(shown);
}

} // namespace zelto

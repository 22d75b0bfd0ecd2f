#include "zelto/screens/office/office_screen.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/office/office_v3_source.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kOfficeBackground{0x0B, 0x12, 0x20};
const QString kPersonChatRoute = QStringLiteral("office_person_chat");

// A conversation at the right edge of the window over the dimmed page below;
// a click beside it closes it.
class PersonChatPage : public QWidget {
public:
    PersonChatPage(QWidget *chat, const QPixmap &below) : chat_(chat), below_(below) {
        setObjectName(QStringLiteral("office-person-chat"));
        setAccessibleName(QStringLiteral("ZELTO"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addWidget(chat);
        chat->setAutoFillBackground(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        chat_->setFixedWidth(OfficeScreen::personChatWidth(width()));
        QWidget::resizeEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (!below_.isNull()) p.drawPixmap(rect(), below_);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (chat_->geometry().contains(e->position().toPoint())) return;
        auto *nav = framework::Navigator::of(this);
        if (nav && nav->currentPage() == this) nav->pop();
    }

private:
    QWidget *chat_;
    QPixmap below_;
};

} // namespace

int OfficeScreen::personChatWidth(int windowWidth) {
    return windowWidth < kPersonChatFullFrom ? windowWidth : kPersonChatWidth;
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
    host.baseUrl = baseUrl();
    host.openPersonChat = [screen = QPointer<OfficeScreen>(this)](qint64 userId) { return personChat(screen, userId); };
    QPointer<framework::Navigator> nav = framework::Navigator::of(this);
    if (nav && nav->canPop())
        host.onBack = [nav] {
            if (nav && nav->canPop()) nav->pop();
        };
    delete view_.data();
    auto *view = new orvane_sales_design_tv::AiOfficeV2View(std::make_shared<OfficeV3Source>(), lang, std::move(host),
                                                            true, pageActive(), this);
    view->setObjectName(QStringLiteral("office-") + lang);
    layout()->addWidget(view);
    view_ = view;
}

QCoro::Task<void> OfficeScreen::personChat(QPointer<OfficeScreen> screen, qint64 userId) {
    auto opening = ChatController::I().openDirectWith(userId);
    const std::optional<qint64> conversation = co_await std::move(opening);
    if (!screen || !screen->isVisible() || !conversation) co_return;  // the office is no longer shown
    framework::Navigator *nav = framework::Navigator::root();
    if (!nav) co_return;
    QPixmap below;
    if (QWidget *current = nav->currentPage()) below = current->grab();
    auto shown = nav->push(new PersonChatPage(new ChatRoomScreen(*conversation), below), kPersonChatRoute);
    co_await std::move(shown);
}

} // namespace zelto

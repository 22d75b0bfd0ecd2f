/*
 * Asks the user a yes/no question about location access in an app dialog and shows the
 * connection-location notice. The question's body is built as a plain widget, and its buttons and
 * the Escape key close the surrounding dialog with true or false. askLocationChoice awaits that
 * result and turns it into a bool. installLocationDialogs hands both dialogs to the core location
 * classes as callbacks, so it has to run before those classes need to ask.
 */
#include "zelto/widgets/location_dialogs.h"

#include "zelto/core/location.h"
#include "zelto/widgets/notice_dialog.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

// The content widget of the question. It exists as a subclass to give Escape the same answer as
// "Not now".
class QuestionBody : public QWidget {
public:
    QuestionBody() { setObjectName(QStringLiteral("loc-ask")); }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape) {
            closeDialog(this, false);
            return;
        }
        // Other keys go to the base class, which ignores them so that they travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
};

} // namespace

QWidget *buildLocationQuestion(const LocationAccess::Question &question, int width) {
    auto *body = new QuestionBody;
    body->setFixedWidth(width);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *icon = new QLabel(question.icon);
    icon->setFont(materialFont(28, true));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kPrimaryBright.name()));
    col->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(question.title);
    title->setObjectName(QStringLiteral("loc-ask-title"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
    col->addWidget(title);

    auto *message = new QLabel(question.message);
    message->setObjectName(QStringLiteral("loc-ask-message"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
    // A word-wrapped label can be given less height than its text needs, so the height for the
    // full width is reserved up front.
    message->setMinimumHeight(message->heightForWidth(width));
    col->addWidget(message);
    col->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *notNow = new QPushButton(tr("Agora não", "今はしない", "Not now"));
    notNow->setObjectName(QStringLiteral("loc-ask-not-now"));
    notNow->setProperty("variant", QStringLiteral("text"));
    auto *confirm = new QPushButton(question.confirm);
    confirm->setObjectName(QStringLiteral("loc-ask-confirm"));
    confirm->setProperty("filled", true);
    confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                          "border-radius: 8px; padding: 10px 16px; font-weight: 600; }")
                               .arg(QColor::fromRgba(kConfirmFill).name()));
    // With autoDefault, Enter presses whichever of the two buttons has the focus.
    for (QPushButton *b : {notNow, confirm}) {
        b->setAutoDefault(true);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    QObject::connect(notNow, &QPushButton::clicked, notNow, [notNow] { closeDialog(notNow, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { closeDialog(confirm, true); });
    buttons->addWidget(notNow);
    buttons->addWidget(confirm);
    col->addLayout(buttons);
    return body;
}

QCoro::Task<bool> askLocationChoice(QPointer<QWidget> context, LocationAccess::Question question) {
    if (!context) co_return false;
    // The body leaves 88 pixels of the window free and stays between 240 and 360 wide: a window of
    // 420 gives 332, one of 300 gives 240, one of 600 gives 360.
    const int windowWidth = context->window() ? context->window()->width() : 420;
    QWidget *body = buildLocationQuestion(question, std::clamp(windowWidth - 88, 240, 360));
    DialogOptions options;
    options.navigator = framework::Navigator::of(context);
    auto shown = showAppDialog(body, options);
    const QVariant result = co_await std::move(shown);
    // Just a bool true counts as consent. A dialog closed without a bool result answers false.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QCoro::Task<void> showConnectionLocationNotice(QWidget *context, int intervalMin, int retentionDays) {
    auto shown = showNoticeDialog(context, ConnectionLocation::noticeMessage(), ConnectionLocation::noticeButton(),
                                  ConnectionLocation::noticePoints(intervalMin, retentionDays),
                                  ConnectionLocation::noticeTitle());
    co_await std::move(shown);
}

// The context finder looks the root navigator up when it is called, so the widget it returns is
// the one current at that moment.
void installLocationDialogs() {
    LocationAccess::setAsker(askLocationChoice);
    ConnectionLocation::setNoticeShower(showConnectionLocationNotice);
    ConnectionLocation::setContextFinder([]() -> QWidget * { return framework::Navigator::root(); });
}

} // namespace zelto

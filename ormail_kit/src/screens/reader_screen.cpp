#include "ormail_kit/src/screens/reader_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/task.h"

#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ormail_kit {

ReaderScreen::ReaderScreen(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows,
                           std::optional<int> index, bool embedded, std::function<void(bool)> onClose, QWidget *parent)
    : KitPage(QStringLiteral("ormail-reader"), QString(), parent), row_(std::move(row)), folder_(std::move(folder)),
      rows_(std::move(rows)), index_(index), embedded_(embedded), onClose_(std::move(onClose)) {
    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(6);
    subject_ = new QLabel;
    subject_->setObjectName(QStringLiteral("ormail-reader-subject"));
    subject_->setTextFormat(Qt::PlainText);
    subject_->setWordWrap(true);
    subject_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    column->addWidget(subject_);
    from_ = new QLabel;
    from_->setObjectName(QStringLiteral("ormail-reader-from"));
    from_->setTextFormat(Qt::PlainText);
    from_->setWordWrap(true);
    column->addWidget(from_);
    body_ = new QTextBrowser;
    body_->setObjectName(QStringLiteral("ormail-reader-body"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setOpenLinks(false);
    column->addWidget(body_, 1);
    body()->addLayout(column, 1);
    if (embedded_) {
        // In the pane the bar's arrow closes the pane instead of popping a page.
        if (auto *back = findChild<QWidget *>(QStringLiteral("ormail-page-back"))) back->hide();
        auto *bar = findChild<QWidget *>(QStringLiteral("ormail-page-bar"));
        auto *close = new QIconButton(QStringLiteral("x"), [this] {
            if (onClose_) onClose_(false);
        });
        close->setObjectName(QStringLiteral("ormail-reader-close"));
        if (bar && bar->layout()) bar->layout()->addWidget(close);
    }
    subject_->setText(row_.subject);
    from_->setText(row_.fromName.isEmpty() ? row_.fromAddr
                                           : row_.fromName + QStringLiteral(" <") + row_.fromAddr + QLatin1Char('>'));
    framework::detach(fetch(), QStringLiteral("mail reader"));
}

void ReaderScreen::localise(const L &l) {
    if (row_.subject.isEmpty() && (!message_ || message_->subject.isEmpty())) subject_->setText(l.t("rd_no_subject"));
    if (!message_) body_->setPlainText(l.t("loading"));
}

QCoro::Task<void> ReaderScreen::fetch() {
    QPointer<ReaderScreen> self(this);
    try {
        MailMessage m = co_await MailApi(AppState::I()).message(row_.uid, folder_);
        if (!self) co_return;
        message_ = std::move(m);
        const L l = L::of(this);
        if (!message_->subject.isEmpty()) subject_->setText(message_->subject);
        const QString who = message_->fromName.isEmpty()
                                ? message_->fromAddr
                                : message_->fromName + QStringLiteral(" <") + message_->fromAddr + QLatin1Char('>');
        const QString when = longDate(l, message_->date);
        from_->setText(when.isEmpty() ? who : who + QStringLiteral(" · ") + when);
        body_->setPlainText(message_->text.isEmpty() ? l.t("rd_no_content") : message_->text);
    } catch (...) {
        if (!self) co_return;
        body_->setPlainText(errText(this, std::current_exception()));
    }
}

} // namespace ormail_kit

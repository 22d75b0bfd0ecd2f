#include "ormail_kit/src/screens/compose_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/recipient_field.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "framework/task.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {
QLineEdit *field(const char *name, const std::optional<QString> &value) {
    auto *edit = new QLineEdit(value.value_or(QString()));
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The quote preview's box: a rule on its left, a tap anywhere toggles it.
class QuoteBox : public QWidget {
public:
    explicit QuoteBox(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("QWidget#ormail-compose-quote { border-left: 3px solid palette(mid); }"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};
// A dashed rule across the form: 1 px, 3 px dashes every 6 px from the left,
// the last one cut at the edge; drawn in the tokens' line colour.
class DashedLine : public QWidget {
public:
    DashedLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor colour = QTokens::of(this).lineStrong;
        for (int x = 0; x < width(); x += 6) p.fillRect(QRect(x, 0, std::min(3, width() - x), 1), colour);
    }
};
} // namespace

QString forwardQuote(const L &l, const MailMessage &source) {
    const QString from = source.fromName.isEmpty() ? source.fromAddr
                                                   : source.fromName + QStringLiteral(" <") + source.fromAddr + QLatin1Char('>');
    const QString head = l.t("app_cp_quote", {{QStringLiteral("from"), from},
                                              {QStringLiteral("date"), longDate(l, source.date)},
                                              {QStringLiteral("subject"), source.subject}});
    return head + (source.text.isEmpty() ? htmlToText(source.html) : source.text);
}

ComposeDefaults composeDefaults(ComposeMode mode, const std::optional<MailMessage> &source, const QString &own) {
    static const QRegularExpression prefixes(QStringLiteral("^((re|res|fwd|fw|enc)\\s*:\\s*)+"),
                                             QRegularExpression::CaseInsensitiveOption);
    ComposeDefaults d;
    if (!source) return d;
    const QString me = own.trimmed().toLower();
    const QString reply = (source->replyTo.isEmpty() ? source->fromAddr : source->replyTo).trimmed().toLower();
    if (mode == ComposeMode::reply || mode == ComposeMode::replyAll) {
        if (!reply.isEmpty() && !(mode == ComposeMode::replyAll && reply == me))
            d.to = Recipient{reply, source->fromName.trimmed()}.header();
    }
    if (mode == ComposeMode::replyAll) {
        QStringList seen;
        for (const QString &raw : source->allRecipients) {
            const QString a = raw.trimmed().toLower();
            if (a.isEmpty() || a == me || a == reply || seen.contains(a)) continue;
            seen << a;
        }
        d.cc = seen.join(QStringLiteral(", "));
    }
    if (mode != ComposeMode::newMail) {
        QString subject = source->subject;
        subject.remove(prefixes);
        subject = subject.trimmed();
        d.subject = (mode == ComposeMode::forward ? QStringLiteral("Fwd: ") : QStringLiteral("Re: ")) + subject;
    }
    return d;
}

ComposeScreen::ComposeScreen(ComposeArgs args, QWidget *parent)
    : KitPage(QStringLiteral("ormail-compose"), QString(), parent), args_(std::move(args)) {
    auto *form = new QFormLayout;
    form->setContentsMargins(16, 8, 16, 8);
    const auto &me = AppState::I().me();
    // Writing (not forwarding) in a read-only mailbox: its page instead of the form.
    readOnly_ = args_.mode != ComposeMode::forward && me && me->isReadOnly();
    const ComposeDefaults defaults =
        composeDefaults(args_.mode, args_.replied, me ? (me->activeAccount.isEmpty() ? me->email : me->activeAccount) : QString());
    if (!args_.to) args_.to = defaults.to;
    if (!args_.cc) args_.cc = defaults.cc;
    if (!args_.subject) args_.subject = defaults.subject;
    toRcpt_ = new RecipientController(args_.to.value_or(QString()), this);
    ccRcpt_ = new RecipientController(args_.cc.value_or(QString()), this);
    bccRcpt_ = new RecipientController(args_.bcc.value_or(QString()), this);
    ccToggle_ = new CcToggle(QStringLiteral("Cc"), false, [this] { showCopies(!cc_->isVisibleTo(this), bcc_->isVisibleTo(this)); });
    ccToggle_->setObjectName(QStringLiteral("ormail-compose-cc-toggle"));
    bccToggle_ = new CcToggle(QStringLiteral("Bcc"), false, [this] { showCopies(cc_->isVisibleTo(this), !bcc_->isVisibleTo(this)); });
    bccToggle_->setObjectName(QStringLiteral("ormail-compose-bcc-toggle"));
    RecipientField::Options toOptions;
    toOptions.autofocus = args_.to.value_or(QString()).trimmed().isEmpty() && toRcpt_->recipients().empty();
    toOptions.trailing = {ccToggle_, bccToggle_};
    to_ = new RecipientField(toRcpt_, std::move(toOptions));
    to_->setObjectName(QStringLiteral("ormail-compose-to"));
    cc_ = new RecipientField(ccRcpt_, {});
    cc_->setObjectName(QStringLiteral("ormail-compose-cc"));
    bcc_ = new RecipientField(bccRcpt_, {});
    bcc_->setObjectName(QStringLiteral("ormail-compose-bcc"));
    subject_ = field("ormail-compose-subject", args_.subject);
    form->addRow(QStringLiteral("To"), to_);
    form->addRow(QStringLiteral("Cc"), cc_);
    form->addRow(QStringLiteral("Bcc"), bcc_);
    form->addRow(QString(), subject_);
    body()->addLayout(form);
    rich_ = new RichBodyController(this);
    if (args_.bodyHtml && !args_.bodyHtml->isEmpty()) {
        const QString &given = *args_.bodyHtml;
        // A plain-text draft body comes the same way as HTML.
        imagesDropped_ = rich_->setHtml(Qt::mightBeRichText(given) ? given : escapeHtml(given));
    }
    body_ = new RichBodyEditor(rich_);
    body_->setObjectName(QStringLiteral("ormail-compose-body"));
    auto *bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(16, 0, 16, 16);
    bodyBox->addWidget(body_, 1);
    send_ = new QPushButton;
    send_->setObjectName(QStringLiteral("ormail-compose-send"));
    send_->setProperty("ormailRole", QStringLiteral("elevated"));
    connect(send_, &QPushButton::clicked, this, &ComposeScreen::send);
    bodyBox->addWidget(send_, 0, Qt::AlignRight);
    body()->addLayout(bodyBox, 1);
    // The quoted message under the body, never editable.
    quote_ = new QuoteBox([this] {
        quoteExpanded_ = !quoteExpanded_;
        showQuote(L::of(this));
    });
    quote_->setObjectName(QStringLiteral("ormail-compose-quote"));
    auto *quoteBox = new QVBoxLayout(quote_);
    quoteBox->setContentsMargins(12, 6, 8, 6);
    quoteHead_ = new QLabel;
    quoteText_ = new QLabel;
    quoteText_->setWordWrap(true);
    quoteText_->setTextFormat(Qt::PlainText);
    quoteBox->addWidget(quoteHead_);
    quoteBox->addWidget(quoteText_);
    quote_->hide();
    bodyBox->insertWidget(1, quote_);
    // The limits of attachments, then the signature the service adds on send.
    auto *limits = new QWidget;
    limits->setObjectName(QStringLiteral("ormail-compose-limits"));
    auto *limitsRow = new QHBoxLayout(limits);
    limitsRow->setContentsMargins(0, 4, 0, 4);
    limitsRow->addWidget(new QIcon(QStringLiteral("paperclip"), 14));
    limitsText_ = new QLabel;
    limitsRow->addWidget(limitsText_, 1);
    bodyBox->insertWidget(2, limits);
    const QString signature = me ? me->signature.trimmed() : QString();
    if (!signature.isEmpty()) {
        auto *sig = new QWidget;
        sig->setObjectName(QStringLiteral("ormail-compose-signature"));
        auto *sigColumn = new QVBoxLayout(sig);
        sigColumn->setContentsMargins(0, 6, 0, 6);
        sigColumn->addWidget(new DashedLine);
        sigNote_ = new QLabel;
        sigColumn->addWidget(sigNote_);
        auto *sigText = new QLabel(QStringLiteral("-- \n") + htmlToText(me->signature));
        sigText->setTextFormat(Qt::PlainText);
        sigText->setWordWrap(true);
        sigColumn->addWidget(sigText);
        bodyBox->insertWidget(3, sig);
    }
    showCopies(!ccRcpt_->recipients().empty(), !bccRcpt_->recipients().empty());
    if (readOnly_) {
        // Only the page: the form's widgets stay out of sight and Send never runs.
        for (int i = 0; i < body()->count(); ++i)
            if (auto *layout = body()->itemAt(i)->layout())
                for (int j = 0; j < layout->count(); ++j)
                    if (auto *w = layout->itemAt(j)->widget()) w->hide();
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("ormail-compose-readonly"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ReadOnlyBanner);
        auto *empty = new QEmpty(QStringLiteral("lock"), QString());
        readOnlyText_ = empty->findChild<QLabel *>(QStringLiteral("ormail-empty-title"));
        column->addWidget(empty, 1);
        body()->insertWidget(0, page, 1);
    }
}

void ComposeScreen::prepareQuote(const L &l) {
    if (quotePrepared_) return;
    quotePrepared_ = true;
    quotedHtml_ = args_.quotedHtml.value_or(QString());
    if (quotedHtml_.isEmpty() && args_.replied && args_.mode == ComposeMode::forward) {
        quotedText_ = forwardQuote(l, *args_.replied);
        quotedHtml_ = escapeHtml(quotedText_).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    } else if (!quotedHtml_.isEmpty()) {
        quotedText_ = htmlToText(quotedHtml_);
    }
}

void ComposeScreen::showQuote(const L &l) {
    const QString text = quotedText_.trimmed();
    quote_->setVisible(!text.isEmpty() && !readOnly_);
    if (text.isEmpty()) return;
    quoteHead_->setText(l.t(quoteExpanded_ ? "kit_quote_hide" : "kit_quote_show"));
    // Collapsed: three lines, the last one cut with an ellipsis.
    QString shown = text;
    if (!quoteExpanded_) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() > 3) shown = lines.mid(0, 3).join(QLatin1Char('\n')) + QStringLiteral("…");
    }
    quoteText_->setText(shown);
}

void ComposeScreen::showCopies(bool cc, bool bcc) {
    auto *form = findChild<QFormLayout *>();
    // Hiding a row keeps its recipients: they are still sent.
    if (form) {
        form->setRowVisible(cc_, cc);
        form->setRowVisible(bcc_, bcc);
    }
    ccToggle_->setActive(cc);
    bccToggle_->setActive(bcc);
}

void ComposeScreen::localise(const L &l) {
    if (imagesDropped_ && !readOnly_) toast(this, l.t("app_cp_img_dropped"), {}, true);
    static const char *const titles[] = {"cp_new_msg", "act_reply", "act_replyall", "act_forward"};
    setTitle(l.t(readOnly_ ? "cp_new_msg" : titles[int(args_.mode)]));
    if (readOnlyText_) readOnlyText_->setText(l.t("app_readonly_hint"));
    limitsText_->setText(l.t("cp_attach_limit"));
    if (sigNote_) sigNote_->setText(l.t("cp_sig_note"));
    prepareQuote(l);
    showQuote(l);
    if (auto *form = findChild<QFormLayout *>()) {
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(to_))) label->setText(l.t("rd_to"));
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(cc_))) label->setText(l.t("cp_cc"));
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(bcc_))) label->setText(l.t("cp_bcc"));
    }
    ccToggle_->setLabel(l.t("cp_cc"));
    bccToggle_->setLabel(l.t("cp_bcc"));
    to_->input()->setPlaceholderText(l.t("ir_to_ph"));
    cc_->input()->setPlaceholderText(l.t("cp_cc_ph"));
    bcc_->input()->setPlaceholderText(l.t("cp_bcc_ph"));
    subject_->setPlaceholderText(l.t("cp_subject_ph"));
    body_->setPlaceholderText(l.t("cp_body_ph"));
    send_->setText(l.t("send"));
}

QString ComposeScreen::bodyText() const { return rich_->text(); }

void ComposeScreen::send() {
    if (sending_) return;
    const L l = L::of(this);
    // Typed addresses become chips; the first field left with other text stops the send.
    for (RecipientController *c : {toRcpt_, ccRcpt_, bccRcpt_}) c->commitPending();
    for (RecipientController *c : {toRcpt_, ccRcpt_, bccRcpt_}) {
        const QString left = c->input().trimmed();
        if (left.isEmpty()) continue;
        if (c != toRcpt_) showCopies(c == ccRcpt_ || cc_->isVisibleTo(this), c == bccRcpt_ || bcc_->isVisibleTo(this));
        toast(this, l.t("app_cp_invalid_addr", {{QStringLiteral("a"), left}}), {}, true);
        return;
    }
    if (toRcpt_->recipients().empty()) {
        toast(this, l.t("cp_need_to"), {}, true);
        return;
    }
    const auto &me = AppState::I().me();
    if (args_.mode != ComposeMode::forward && me && me->isReadOnly()) {
        toast(this, l.t("app_readonly_hint"), {}, true);
        return;
    }
    framework::detach(runSend(), QStringLiteral("mail send"));
}

QCoro::Task<void> ComposeScreen::runSend() {
    QPointer<ComposeScreen> self(this);
    sending_ = true;
    send_->setEnabled(false);
    MailDraft draft;
    draft.to = toRcpt_->header();
    draft.cc = ccRcpt_->header();
    draft.bcc = bccRcpt_->header();
    draft.subject = subject_->text();
    prepareQuote(L::of(this));
    draft.body = _bodyText(rich_->text(), quotedText_);
    draft.bodyHtml = _bodyHtml(rich_->toHtml(), quotedHtml_);
    draft.draftUid = args_.draftUid;
    try {
        co_await MailApi(AppState::I()).send(draft, args_.attachments);
        if (!self) co_return;
        toast(this, L::of(this).t("toast_sent"));
        close(true);
    } catch (...) {
        if (!self) co_return;
        sending_ = false;
        send_->setEnabled(true);
        toast(this, L::of(this).t("fail_prefix") + errText(this, std::current_exception()), {}, true);
    }
}

} // namespace ormail_kit

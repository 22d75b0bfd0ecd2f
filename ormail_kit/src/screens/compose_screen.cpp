/*
 * Builds the composer page and carries a message from its opening values to being sent, closed or
 * minimised. The constructor fills missing arguments from the answered message and builds bar,
 * form and footer around the recipient and rich-body controllers; localise() then supplies texts
 * and quote. Leaving goes through the saver coroutine; sending goes through a recipient check,
 * then an installed handler or runSend(). These flows share sending_ and leaving_, which keep a
 * send and a leave apart, and coroutines that touch the page after a wait first test a guarded
 * pointer to it.
 */
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/compose_send.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/me.h"
#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/recipient_field.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace ormail_kit {

namespace {
constexpr int kBarHeight = 52;
constexpr int kFormMaxWidth = 920;
constexpr int kBodyMinHeight = 200;
constexpr int kBodyMinLines = 8;

// The quote preview's box: a rule on its left, a tap anywhere toggles it.
class QuoteBox : public QWidget {
public:
    explicit QuoteBox(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("QWidget#ormail-compose-quote { border-left: 3px solid palette(mid); }"));
    }

protected:
    // Only a left release inside the box counts, so dragging off it before letting go cancels the
    // toggle.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A dashed rule across the form: 1 px, 3 px dashes every 6 px from the left,
// the last one cut at the edge; repainted only when its colour changes.
class DashedLine : public QWidget {
public:
    DashedLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor colour = QTokens::of(this).lineStrong;
        // At width 8 the dashes start at 0 and 6, and the second is min(3, 8 - 6) = 2 px long.
        for (int x = 0; x < width(); x += 6) p.fillRect(QRect(x, 0, std::min(3, width() - x), 1), colour);
    }
    void changeEvent(QEvent *event) override {
        // The colour is looked up while painting, so a repaint is all that a theme change needs.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
        QWidget::changeEvent(event);
    }
};

// The downward chevron turned up: the expanded quote's head.
class UpChevron : public QWidget {
public:
    explicit UpChevron(int size) : size_(size) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override {
        // The image is made for the screen's pixel ratio and then flipped top to bottom only,
        // which turns the down chevron into an up one.
        const QImage down = iconImage(QStringLiteral("chevronDown"), size_, QTokens::of(this).muted, devicePixelRatioF());
        QPainter(this).drawImage(rect(), down.mirrored(false, true));
    }

private:
    int size_;
};

// One line of text, cut with an ellipsis where it does not fit.
class ElidedLabel : public QLabel {
public:
    ElidedLabel() {
        // With the Ignored policy the text's length does not ask for width, so a long status
        // cannot widen the footer.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        // The cut is made at paint time for the current width; text() keeps the whole string, and
        // widening the window brings more of it back.
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

QWidget *rule() {
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("ormail-compose-rule"));
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("QWidget#ormail-compose-rule { background: palette(mid); }"));
    return line;
}

// The active account wins over the login address. The result is lower case, as composeDefaults()
// compares addresses in that form, and empty when nobody is loaded.
QString ownAddress(const std::optional<Me> &me) {
    if (!me) return {};
    return (me->activeAccount.isEmpty() ? me->email : me->activeAccount).toLower();
}
} // namespace

// The sender is written as name and bracketed address, or as the address alone when there is no
// name. The plain text part is preferred; the HTML is converted only when that part is empty.
QString forwardQuote(const L &l, const MailMessage &source) {
    const QString from = source.fromName.isEmpty() ? source.fromAddr
                                                   : source.fromName + QStringLiteral(" <") + source.fromAddr + QLatin1Char('>');
    const QString head = l.t("app_cp_quote", {{QStringLiteral("from"), from},
                                              {QStringLiteral("date"), longDate(l, source.date)},
                                              {QStringLiteral("subject"), source.subject}});
    return head + (source.text.isEmpty() ? htmlToText(source.html) : source.text);
}

ComposeDefaults composeDefaults(ComposeMode mode, const std::optional<MailMessage> &source, const QString &own) {
    // The outer + strips a whole chain of prefixes in one go, in any letter case: replying to "RE:
    // Fwd: Lunch" leaves "Lunch" and gives "Re: Lunch". Static, so the pattern is built once.
    static const QRegularExpression prefixes(QStringLiteral("^((re|res|fwd|fw|enc)\\s*:\\s*)+"),
                                             QRegularExpression::CaseInsensitiveOption);
    ComposeDefaults d;
    // Without a source message all fields stay empty, whatever the mode.
    if (!source) return d;
    const QString me = own.trimmed().toLower();
    const QString reply = (source->replyTo.isEmpty() ? source->fromAddr : source->replyTo).trimmed().toLower();
    // When replying to all on a message whose reply address is one's own, To stays empty and the
    // others land in Cc. A plain reply to oneself keeps the address.
    if (mode == ComposeMode::reply || mode == ComposeMode::replyAll) {
        // The name quoted as a header quotes it: a comma in it must not split the recipient.
        if (!reply.isEmpty() && !(mode == ComposeMode::replyAll && reply == me))
            d.to = Recipient{reply, source->fromName.trimmed()}.header();
    }
    if (mode == ComposeMode::replyAll) {
        QStringList seen;
        for (const QString &raw : source->allRecipients) {
            const QString a = raw.trimmed().toLower();
            // Drops blanks, one's own address, the one already chosen for To, and repeats,
            // comparing in lower case. Recipients Bob, self, BOB and Eve thus give Bob and Eve, in
            // the order of first appearance.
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

// The order matters: the controllers must exist before buildForm() binds fields to them, the
// footer before buildReadOnlyPage() hides it, and installComposeFlows() comes last, when the page
// is complete.
ComposeScreen::ComposeScreen(ComposeArgs args, QWidget *parent)
    : KitPage(QStringLiteral("ormail-compose"), QString(), parent), args_(std::move(args)) {
    // The composer draws its own bar.
    if (auto *kitBar = findChild<QWidget *>(QStringLiteral("ormail-page-bar"))) kitBar->hide();
    const auto &me = AppState::I().me();
    // Writing (not forwarding) in a read-only mailbox: its page instead of the form.
    readOnly_ = args_.mode != ComposeMode::forward && me && me->isReadOnly();
    const ComposeDefaults defaults = composeDefaults(args_.mode, args_.replied, ownAddress(me));
    // Only an absent value is replaced. An argument that is present but empty stays empty, so an
    // opener can deliberately blank a field.
    if (!args_.to) args_.to = defaults.to;
    if (!args_.cc) args_.cc = defaults.cc;
    if (!args_.subject) args_.subject = defaults.subject;
    draftUid_ = args_.draftUid;
    attachmentCount_ = int(args_.attachments.size());
    toRcpt_ = new RecipientController(args_.to.value_or(QString()), this);
    ccRcpt_ = new RecipientController(args_.cc.value_or(QString()), this);
    bccRcpt_ = new RecipientController(args_.bcc.value_or(QString()), this);
    rich_ = new RichBodyController(this);
    // setHtml()'s answer is kept because the texts are not at hand yet; localise() shows the
    // notice.
    if (args_.bodyHtml && !args_.bodyHtml->isEmpty()) imagesDropped_ = rich_->setHtml(*args_.bodyHtml);
    // The baseline for onBodyNotified(), taken after the opening text is loaded and before the
    // signal is connected, so that loading does not count as an edit.
    lastBodyText_ = rich_->text();
    buildBar();
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ormail-compose-progress"));
    progress_->setFixedHeight(2);
    progress_->setTextVisible(false);
    progress_->hide();
    body()->addWidget(progress_);
    // A null pointer stands for no loaded user; buildForm() then leaves out the signature block.
    buildForm(me ? &*me : nullptr);
    buildFooter();
    connect(rich_, &RichBodyController::changed, this, &ComposeScreen::onBodyNotified);
    if (readOnly_) buildReadOnlyPage();
    installComposeFlows(this);
}

ComposeScreen::~ComposeScreen() = default;

void ComposeScreen::buildBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("ormail-compose-bar"));
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("ormail-compose-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    row->addWidget(title_, 1);
    // The button callbacks hold a guarded pointer and do nothing once the page is gone.
    QPointer<ComposeScreen> self(this);
    minimize_ = new QIconButton(QStringLiteral("chevronDown"), [self] {
        if (self) framework::detach(self->_minimize(), QStringLiteral("mail compose minimise"));
    }, {}, 18, 36);
    minimize_->setObjectName(QStringLiteral("ormail-compose-minimize"));
    close_ = new QIconButton(QStringLiteral("x"), [self] {
        if (!self) return;
        // The read-only page leaves at once.
        if (self->readOnly_) self->close(false);
        else framework::detach(self->_close(), QStringLiteral("mail compose close"));
    }, {}, 18, 36);
    close_->setObjectName(QStringLiteral("ormail-compose-close"));
    row->addWidget(minimize_);
    row->addWidget(close_);
    body()->addWidget(bar);
    body()->addWidget(rule());
}

// Builds the scrolling part of the page from top to bottom. Most texts are left blank for
// localise(), and the recipient rows only display controllers that the constructor has already
// filled.
void ComposeScreen::buildForm(const Me *me) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ormail-compose-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget;
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(0, 0, 0, 0);
    formColumn_ = new QWidget;
    formColumn_->setObjectName(QStringLiteral("ormail-compose-form"));
    formColumn_->setMaximumWidth(kFormMaxWidth);
    // The form takes the width up to its maximum, and what is left over goes to the two side
    // stretches. On a canvas 1300 px wide the form has 920 px and each side 190.
    centre->addStretch(0);
    centre->addWidget(formColumn_, 1);
    centre->addStretch(0);
    scroll->setWidget(canvas);
    auto *column = new QVBoxLayout(formColumn_);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(6);

    QPointer<ComposeScreen> self(this);
    const auto changed = [self] {
        if (self) emit self->recipientsChanged();
    };
    // Each toggle flips its own row and passes the other's state through unchanged. isVisibleTo()
    // is used because isVisible() would be false for both rows while the page itself is not on
    // screen.
    ccToggle_ = new CcToggle(QStringLiteral("Cc"), false, [this] { showCopies(!cc_->isVisibleTo(this), bcc_->isVisibleTo(this)); });
    ccToggle_->setObjectName(QStringLiteral("ormail-compose-cc-toggle"));
    bccToggle_ = new CcToggle(QStringLiteral("Bcc"), false, [this] { showCopies(cc_->isVisibleTo(this), !bcc_->isVisibleTo(this)); });
    bccToggle_->setObjectName(QStringLiteral("ormail-compose-bcc-toggle"));
    RecipientField::Options toOptions;
    // The cursor goes to To only when there is nobody in it yet, neither as raw text nor as a
    // parsed recipient, and never on the read-only page.
    toOptions.autofocus = !readOnly_ && args_.to.value_or(QString()).trimmed().isEmpty() && toRcpt_->recipients().empty();
    toOptions.trailing = {ccToggle_, bccToggle_};
    toOptions.onChanged = changed;
    to_ = new RecipientField(toRcpt_, std::move(toOptions));
    to_->setObjectName(QStringLiteral("ormail-compose-to"));
    RecipientField::Options copyOptions;
    copyOptions.onChanged = changed;
    cc_ = new RecipientField(ccRcpt_, copyOptions);
    cc_->setObjectName(QStringLiteral("ormail-compose-cc"));
    bcc_ = new RecipientField(bccRcpt_, copyOptions);
    bcc_->setObjectName(QStringLiteral("ormail-compose-bcc"));
    subject_ = new QLineEdit(args_.subject.value_or(QString()));
    subject_->setObjectName(QStringLiteral("ormail-compose-subject"));
    subject_->setInputMethodHints(Qt::ImhNone);
    connect(subject_, &QLineEdit::textChanged, this, &ComposeScreen::subjectChanged);
    column->addWidget(to_);
    column->addWidget(cc_);
    column->addWidget(bcc_);
    column->addWidget(subject_);

    toolbar_ = new RichBodyToolbar(rich_, [self] {
        if (self) framework::detach(self->_insertLink(), QStringLiteral("mail compose link"));
    });
    column->addWidget(toolbar_);
    body_ = new RichBodyEditor(rich_);
    body_->setObjectName(QStringLiteral("ormail-compose-body"));
    // The larger of the two minimums wins: with a line spacing of 18 px, 8 * 18 + 12 = 156 gives
    // way to 200, while 30 px gives 252.
    body_->setMinimumHeight(std::max(kBodyMinHeight, kBodyMinLines * body_->fontMetrics().lineSpacing() + 12));
    column->addWidget(body_, 1);
    // A click on a format button would otherwise give the focus to the page around it, and the
    // next keys would go nowhere.
    toolbar_->setFocusProxy(body_);

    // The quoted message under the body, never editable.
    quote_ = new QuoteBox([this] {
        // The text is worked out again from quotedText_, so collapsing and expanding lose nothing.
        quoteExpanded_ = !quoteExpanded_;
        showQuote(L::of(this));
    });
    quote_->setObjectName(QStringLiteral("ormail-compose-quote"));
    auto *quoteBox = new QVBoxLayout(quote_);
    quoteBox->setContentsMargins(12, 6, 8, 6);
    auto *quoteHeadRow = new QHBoxLayout;
    quoteDots_ = new QIcon(QStringLiteral("more"), 14);
    quoteUp_ = new UpChevron(14);
    quoteHead_ = new QLabel;
    quoteHeadRow->addWidget(quoteDots_);
    quoteHeadRow->addWidget(quoteUp_);
    quoteHeadRow->addWidget(quoteHead_, 1);
    quoteBox->addLayout(quoteHeadRow);
    quoteText_ = new QLabel;
    quoteText_->setWordWrap(true);
    quoteText_->setTextFormat(Qt::PlainText);
    quoteBox->addWidget(quoteText_);
    // Hidden until showQuote() finds some text, which first happens from localise().
    quote_->hide();
    column->addWidget(quote_);

    // The limits of attachments, then the signature the service adds on send.
    auto *limits = new QWidget;
    limits->setObjectName(QStringLiteral("ormail-compose-limits"));
    auto *limitsRow = new QHBoxLayout(limits);
    limitsRow->setContentsMargins(0, 4, 0, 4);
    limitsRow->addWidget(new QIcon(QStringLiteral("paperclip"), 14));
    limitsText_ = new QLabel;
    limitsRow->addWidget(limitsText_, 1);
    column->addWidget(limits);
    // Shown for information only: message() does not include the signature.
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
        column->addWidget(sig);
    }
    auto *attachments = new QWidget;
    attachments->setObjectName(QStringLiteral("ormail-compose-attachments"));
    // An empty slot: nothing is put into it here, and the pointer is kept so that widgets can be
    // added later.
    attachmentArea_ = new QVBoxLayout(attachments);
    attachmentArea_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(attachments);
    body()->addWidget(scroll, 1);
    // A row that opens with recipients, as in a reply to all or a reopened draft, is shown from
    // the start; an empty one waits for its toggle.
    showCopies(!ccRcpt_->recipients().empty(), !bccRcpt_->recipients().empty());
}

void ComposeScreen::buildFooter() {
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("ormail-compose-footer"));
    auto *outer = new QVBoxLayout(footer_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(rule());
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);
    send_ = new QPushButton;
    send_->setObjectName(QStringLiteral("ormail-compose-send"));
    send_->setProperty("ormailRole", QStringLiteral("elevated"));
    send_->setStyleSheet(QStringLiteral("QPushButton { min-height: 20px; padding: 8px 22px; border-radius: 18px; }"));
    connect(send_, &QPushButton::clicked, this, &ComposeScreen::send);
    row->addWidget(send_);
    // An empty row kept between Send and the status text for further buttons.
    footerActions_ = new QHBoxLayout;
    footerActions_->setSpacing(2);
    row->addLayout(footerActions_);
    row->addSpacing(12);
    auto *status = new ElidedLabel;
    status->setObjectName(QStringLiteral("ormail-compose-status"));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is held through its base class; ElidedLabel overrides only the painting, so
    // setText() works as usual.
    statusLabel_ = status;
    row->addWidget(statusLabel_, 1);
    outer->addLayout(row);
    body()->addWidget(footer_);
}

// The form has been built by now and is only hidden, so localise(), message() and the other
// methods can use its widgets without null tests.
void ComposeScreen::buildReadOnlyPage() {
    // Only the page: the form and the footer stay out of sight and Send never runs.
    for (QWidget *w : {static_cast<QWidget *>(findChild<QScrollArea *>(QStringLiteral("ormail-compose-scroll"))), footer_,
                       static_cast<QWidget *>(minimize_)})
        if (w) w->hide();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ormail-compose-readonly"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ReadOnlyBanner);
    auto *empty = new QEmpty(QStringLiteral("lock"), QString());
    // Kept so that localise() can fill in the text. The lookup is by object name and may give
    // null, which is tested there.
    readOnlyText_ = empty->findChild<QLabel *>(QStringLiteral("ormail-empty-title"));
    column->addWidget(empty, 1);
    body()->insertWidget(2, page, 1);
}

// Fills quotedHtml_ and quotedText_ once. HTML given by the opener comes first and the text is
// derived from it; otherwise a forward composes the text first and derives the HTML by escaping
// it. A reply without given HTML has no quote. The heading keeps the language of the first call,
// since later calls return at once.
void ComposeScreen::prepareQuote(const L &l) {
    if (quotePrepared_) return;
    quotePrepared_ = true;
    quotedHtml_ = args_.quotedHtml.value_or(QString());
    if (quotedHtml_.isEmpty() && args_.replied && args_.mode == ComposeMode::forward) {
        quotedText_ = forwardQuote(l, *args_.replied);
        // Escaping comes before the line breaks are replaced; the other way round the <br> tags
        // would themselves be escaped.
        quotedHtml_ = escapeHtml(quotedText_).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    } else if (!quotedHtml_.isEmpty()) {
        quotedText_ = htmlToText(quotedHtml_);
    }
}

void ComposeScreen::showQuote(const L &l) {
    const QString text = quotedText_.trimmed();
    quote_->setVisible(!text.isEmpty() && !readOnly_);
    if (text.isEmpty()) return;
    quoteDots_->setVisible(!quoteExpanded_);
    quoteUp_->setVisible(quoteExpanded_);
    quoteHead_->setText(l.t(quoteExpanded_ ? "kit_quote_hide" : "kit_quote_show"));
    // Collapsed: three lines, the last one cut with an ellipsis.
    QString shown = text;
    // A quote of five lines shows the first three and an ellipsis; one of exactly three lines is
    // shown whole. Lines are counted by newline, so a long wrapped line counts once.
    if (!quoteExpanded_) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() > 3) shown = lines.mid(0, 3).join(QLatin1Char('\n')) + QStringLiteral("…");
    }
    quoteText_->setText(shown);
}

void ComposeScreen::showCopies(bool cc, bool bcc) {
    // Hiding a row keeps its recipients: they are still saved and sent.
    cc_->setVisible(cc);
    bcc_->setVisible(bcc);
    ccToggle_->setActive(cc);
    bccToggle_->setActive(bcc);
}

void ComposeScreen::localise(const L &l) {
    if (imagesDropped_ && !readOnly_) toast(this, l.t("app_cp_img_dropped"), {}, true);
    // Indexed by the mode's integer value, so the order must be that of ComposeMode's values. The
    // read-only page takes the new-message title whatever its mode.
    static const char *const titles[] = {"cp_new_msg", "act_reply", "act_replyall", "act_forward"};
    title_->setText(l.t(readOnly_ ? "cp_new_msg" : titles[int(args_.mode)]));
    setTitle(title_->text());
    minimize_->setToolTip(l.t("cp_minimize"));
    close_->setToolTip(l.t("close"));
    if (readOnlyText_) readOnlyText_->setText(l.t("app_readonly_hint"));
    limitsText_->setText(l.t("cp_attach_limit"));
    if (sigNote_) sigNote_->setText(l.t("cp_sig_note"));
    // The quote has to be prepared first, as showQuote() reads quotedText_.
    prepareQuote(l);
    showQuote(l);
    ccToggle_->setLabel(l.t("cp_cc"));
    bccToggle_->setLabel(l.t("cp_bcc"));
    to_->input()->setPlaceholderText(l.t("ir_to_ph"));
    cc_->input()->setPlaceholderText(l.t("cp_cc_ph"));
    bcc_->input()->setPlaceholderText(l.t("cp_bcc_ph"));
    subject_->setPlaceholderText(l.t("cp_subject_ph"));
    body_->setPlaceholderText(l.t("cp_body_ph"));
    // The tooltips are matched to the toolbar's buttons by position.
    toolbar_->setTooltips({l.t("cp_bold"), l.t("cp_italic"), l.t("cp_underline"), l.t("cp_ul"), l.t("cp_ol"), l.t("cp_link"),
                           l.t("cp_clearfmt")});
    send_->setText(l.t("send"));
}

// Going back follows the same path as the close button, with its question and its save.
void ComposeScreen::goBack() {
    if (readOnly_) close(false);
    else framework::detach(_close(), QStringLiteral("mail compose back"));
}

QString ComposeScreen::subject() const { return subject_->text(); }

QString ComposeScreen::bodyText() const { return rich_->text(); }

const QString &ComposeScreen::quotedHtml() const {
    // The quote may be asked for before localise() has run, so the getter prepares it on demand.
    // The cast is needed because preparing fills members from a const method.
    const_cast<ComposeScreen *>(this)->prepareQuote(L::of(this));
    return quotedHtml_;
}

const QString &ComposeScreen::quotedText() const {
    const_cast<ComposeScreen *>(this)->prepareQuote(L::of(this));
    return quotedText_;
}

// The qualified name picks the free function; unqualified, the name would find this member, which
// takes no arguments.
QString ComposeScreen::_bodyHtml() const { return ormail_kit::_bodyHtml(rich_->toHtml(), quotedHtml()); }

QString ComposeScreen::_bodyText() const { return ormail_kit::_bodyText(rich_->text(), quotedText()); }

// withPending also takes in recipient text that is typed but not yet turned into a recipient,
// which suits a draft. A send passes false, since recipientsReady() has committed that text or
// refused to go on.
MailDraft ComposeScreen::message(bool withPending) const {
    MailDraft draft;
    draft.to = withPending ? toRcpt_->headerWithPending() : toRcpt_->header();
    draft.cc = withPending ? ccRcpt_->headerWithPending() : ccRcpt_->header();
    draft.bcc = withPending ? bccRcpt_->headerWithPending() : bccRcpt_->header();
    draft.subject = subject_->text();
    draft.body = _bodyText();
    draft.bodyHtml = _bodyHtml();
    draft.draftUid = draftUid_;
    return draft;
}

// Only what is in the fields counts: the quote and the signature are left out. A reply with a
// filled-in recipient or subject is therefore not empty, even if nothing was typed.
bool ComposeScreen::_essentiallyEmpty() const {
    return toRcpt_->isEmpty() && ccRcpt_->isEmpty() && bccRcpt_->isEmpty() && subject_->text().trimmed().isEmpty() &&
           rich_->text().trimmed().isEmpty() && attachmentCount_ == 0;
}

void ComposeScreen::_commitAll() {
    for (RecipientController *c : {toRcpt_, ccRcpt_, bccRcpt_}) c->commitPending();
}

// Expects _commitAll() to have run, so that what is still in an input could not be made into a
// recipient. It reports the first such text and stops there.
bool ComposeScreen::_noLeftover() {
    for (RecipientController *c : {toRcpt_, ccRcpt_, bccRcpt_}) {
        const QString left = c->input().trimmed();
        if (left.isEmpty()) continue;
        // Opens the row that holds the bad text and leaves the other as it is: for text in Bcc
        // with both rows hidden this is showCopies(false, true).
        if (c != toRcpt_) showCopies(c == ccRcpt_ || cc_->isVisibleTo(this), c == bccRcpt_ || bcc_->isVisibleTo(this));
        toast(this, L::of(this).t("app_cp_invalid_addr", {{QStringLiteral("a"), left}}), {}, true);
        return false;
    }
    return true;
}

// The order decides which complaint comes first: unusable text, then an empty To, then the
// read-only mailbox. To must have a recipient even when Cc or Bcc has one.
bool ComposeScreen::recipientsReady() {
    _commitAll();
    if (!_noLeftover()) return false;
    const L l = L::of(this);
    if (toRcpt_->recipients().empty()) {
        toast(this, l.t("cp_need_to"), {}, true);
        return false;
    }
    // The user is read again here, because the state may have changed since the constructor set
    // readOnly_.
    const auto &me = AppState::I().me();
    if (args_.mode != ComposeMode::forward && me && me->isReadOnly()) {
        toast(this, l.t("app_readonly_hint"), {}, true);
        return false;
    }
    return true;
}

void ComposeScreen::send() {
    // Covers a second click during a send and a send asked for while the close question or the
    // last save is still pending.
    if (sending_ || leaving_ || readOnly_) return;
    if (!recipientsReady()) return;
    // An installed handler replaces runSend() entirely, including the calls to setSending().
    if (sendHandler_) sendHandler_();
    else framework::detach(runSend(), QStringLiteral("mail send"));
}

void ComposeScreen::setSending(bool sending) {
    sending_ = sending;
    formColumn_->setEnabled(!sending);
    footer_->setEnabled(!sending);
    minimize_->setEnabled(!sending);
    close_->setEnabled(!sending);
    // A finished or failed send must not leave its last fraction behind for the next one.
    if (!sending) progressValue_.reset();
    // Called even when the value is unchanged, because the bar's visibility also depends on
    // sending_, which is set above.
    setProgress(progressValue_);
}

void ComposeScreen::setProgress(std::optional<double> fraction) {
    progressValue_ = fraction;
    progress_->setVisible(!readOnly_ && (sending_ || progressValue_));
    if (progressValue_) {
        progress_->setRange(0, 1000);
        // The fraction is held to 0..1 and scaled to thousandths: 0.5 gives 500, and 1.2 gives
        // 1000.
        progress_->setValue(int(std::lround(std::clamp(*progressValue_, 0.0, 1.0) * 1000)));
    } else {
        progress_->setRange(0, 0);  // indeterminate until the upload reports
    }
}

void ComposeScreen::setStatusText(const QString &text) {
    status_ = text;
    statusLabel_->setText(text);
    // The label may cut the text, so the tooltip carries all of it.
    statusLabel_->setToolTip(text);
}

// Passes each notification on as bodyNotified(), but emits bodyChanged() only when the plain text
// differs from the last one seen. A notification that leaves the characters alone, such as one for
// formatting, thus stops at the first signal.
void ComposeScreen::onBodyNotified() {
    emit bodyNotified();
    if (rich_->text() == lastBodyText_) return;
    // Stored before the signal, so that a slot which causes another notification does not report
    // the same text twice.
    lastBodyText_ = rich_->text();
    emit bodyChanged();
}

QCoro::Task<DraftSaveOutcome> ComposeScreen::saveBeforeLeaving() {
    // Without an installed saver the answer is "nothing", which both callers treat as leave to go
    // on.
    if (!saver_) co_return DraftSaveOutcome::nothing;
    auto saving = saver_();
    const DraftSaveOutcome outcome = co_await std::move(saving);
    co_return outcome;
}

// Asks first unless the message is essentially empty, then makes the last save, then closes.
// leaving_ is set throughout, so a second close, a minimise or a send does nothing meanwhile, and
// it must be reset on each path that keeps the page.
QCoro::Task<void> ComposeScreen::_close() {
    if (sending_ || leaving_) co_return;
    QPointer<ComposeScreen> self(this);
    leaving_ = true;
    if (!_essentiallyEmpty()) {
        const L l = L::of(this);
        auto asking = confirm(this, l.t("cp_close_t"), l.t("cp_close_m"), l.t("close"));
        const bool yes = co_await std::move(asking);
        if (!self) co_return;
        if (!yes) {
            leaving_ = false;
            co_return;
        }
    }
    auto saving = saveBeforeLeaving();
    const DraftSaveOutcome outcome = co_await std::move(saving);
    if (!self) co_return;
    leaving_ = false;
    // A failed last save keeps the page: the text is not lost behind the user's back.
    if (outcome == DraftSaveOutcome::failed) co_return;
    close(false);
}

// Works like _close() but without the question, since the message is meant to live on as a draft.
QCoro::Task<void> ComposeScreen::_minimize() {
    if (sending_ || leaving_ || readOnly_) co_return;
    QPointer<ComposeScreen> self(this);
    leaving_ = true;
    auto saving = saveBeforeLeaving();
    const DraftSaveOutcome outcome = co_await std::move(saving);
    if (!self) co_return;
    leaving_ = false;
    if (outcome == DraftSaveOutcome::failed) co_return;
    // The snack bar belongs to what stays: the page below.
    QPointer<QWidget> below = framework::Navigator::of(this);
    // Fetched before close(), while the page can still be asked for its language.
    const QString kept = L::of(this).t("app_cp_draft_kept");
    close(false);
    // The notice appears only for a draft really stored. After "nothing", as for an empty message,
    // the page closes silently.
    if (below && outcome == DraftSaveOutcome::saved) toast(below, kept);
}

QCoro::Task<void> ComposeScreen::_insertLink() {
    if (sending_) co_return;
    QPointer<ComposeScreen> self(this);
    const L l = L::of(this);
    auto asking = askLinkAddress(this, {l.t("cp_link_t"), l.t("cp_link_l"), l.t("cancel"), l.t("cp_link_ok")});
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self) co_return;
    // A missing address, as when the dialog is dismissed, leaves the body untouched.
    if (const std::optional<QString> url = linkAddressOf(answer)) rich_->applyLink(*url);
}

// The built-in send, used when no handler is installed. Success closes the page with true, whereas
// the leaving paths pass false.
QCoro::Task<void> ComposeScreen::runSend() {
    QPointer<ComposeScreen> self(this);
    setSending(true);
    // Taken after setSending() has disabled the form, and held in the coroutine for the length of
    // the upload.
    const MailDraft draft = message(false);
    try {
        co_await MailApi(AppState::I()).send(draft, args_.attachments);
        if (!self) co_return;
        toast(this, L::of(this).t("toast_sent"));
        close(true);
    } catch (...) {
        // If the page went away during the send there is nowhere left to show the failure, so it
        // is dropped.
        if (!self) co_return;
        // Gives the form and buttons back with their content intact, so that the user can try
        // again.
        setSending(false);
        toast(this, L::of(this).t("fail_prefix") + errText(this, std::current_exception()), {}, true);
    }
}

} // namespace ormail_kit

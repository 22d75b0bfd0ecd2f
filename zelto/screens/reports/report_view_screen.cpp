/*
 * Shows one report as a scrolling column of cards and lets the user act on it. The data lives in a
 * ReportViewState: its changed signal makes rebuild() throw the cards away and build them anew
 * from the loaded JSON, so the card builders keep nothing between runs. User actions run as
 * coroutines that ask in a dialog, then call the state. The comment composer is the exception to
 * rebuilding: it is created once and moved into and out of the conversation card, which keeps
 * half-typed text alive. Attachments and files open on screens of their own.
 */
#include "zelto/screens/reports/report_view_screen.h"

#include "zelto/screens/reports/report_fields.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/nav.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/document_viewer_screen.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/reports/report_center_screen.h"
#include "zelto/screens/reports/report_dialogs.h"
#include "zelto/screens/reports/report_parts.h"
#include "zelto/screens/reports/report_video_screen.h"
#include "zelto/api/ziziza_api.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/toast.h"

#include "platform/file_dialog.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zelto {

using namespace report_ui;

namespace {



// Plain text format is set because QLabel otherwise detects markup by itself: a description
// holding "<b>" would be drawn as bold text, not as the characters the reporter typed. Word wrap
// lets long text grow downwards, which matters as the list has no horizontal scroll bar. The label
// has no parent until the caller adds it to a layout.
QLabel *selectable(const QString &t, const QString &style = QStringLiteral("color:#0F172A;")) {
    auto *l = new QLabel(t);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setStyleSheet(style);
    return l;
}

// One-line secondary text, also kept as plain text. Unlike selectable() it neither wraps nor lets
// the mouse select, so it suits captions and times rather than long content.
QLabel *small(const QString &t, const QString &color = QStringLiteral("#64748B")) {
    auto *l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(color));
    return l;
}

Avatar *avatar(const QString &url, const QString &name, double size) {
    Avatar::Fields f;
    f.url = url;
    f.name = name;
    f.dimension = size;
    return new Avatar(f);
}

// A rounded panel that runs `onTap` when clicked.
class Tappable : public QWidget {
public:
    // The callback is stored by value, so whatever it captures lives as long as the widget.
    // Callers capture JSON and strings by copy for that reason.
    explicit Tappable(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Acts on release, not on press, and only if the pointer is still inside: pressing a tile and
    // dragging off it before letting go cancels the tap. The test on onTap_ is needed because
    // calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The card's panel: white, rounded, a grey border or a thicker accent one.
class CardPanel : public QWidget {
public:
    // Without an accent the panel gets the 1 px grey border; with one, a 1.5 px border in that
    // colour. confirmCard() uses this to make its card stand out.
    explicit CardPanel(std::optional<QColor> accent) : accent_(accent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = accent_ ? 1.5 : 1.0;
        p.setPen(QPen(accent_.value_or(QColor(0xFFE2E8F0)), w));
        p.setBrush(Qt::white);
        // A pen is drawn centred on its path, so the rectangle is pulled in by half the pen width
        // to keep the border from being cut at the widget's edge. With an accent on a 100 px wide
        // panel the path runs from 0.75 to 99.25 and the stroke fills 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    }

private:
    std::optional<QColor> accent_;
};

// The icon colour is a separate argument because the color rule in a style sheet reaches the
// button's text but not its icon. Callers have to keep the two in step themselves. The object name
// is also the handle by which the button can be found.
QPushButton *actionButton(const QString &name, const QString &label, char32_t glyph, const QString &style, const QColor &iconColor) {
    auto *b = new QPushButton(label);
    b->setObjectName(name);
    b->setIcon(lucideIcon(glyph, iconColor, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    return b;
}

// Puts the widgets into a wrapping row, in list order. The box comes back without a parent, so the
// caller has to place it in a layout, as card() does with its content.
QWidget *flowOf(const QList<QWidget *> &children, int spacing = 8) {
    auto *box = new QWidget;
    auto *flow = new ChipFlowLayout(box, spacing);
    for (QWidget *c : children) flow->addWidget(c);
    return box;
}

} // namespace

ReportViewScreen::ReportViewScreen(qint64 reportId, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("report-view"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#report-view{background:#F8FAFC;}"));
    // The state is a child of the screen and is destroyed with it. It has to exist before the
    // buttons below are used and before the first rebuild(), which reads it at once.
    state_ = new ReportViewState(reportId, this);

    auto *refresh = new IconBtn(kRefreshGlyph, [this] { framework::detach(state_->load()); }, zelto::tr("Atualizar", "更新", "Refresh"));
    refresh->setObjectName(QStringLiteral("report-refresh"));
    webBtn_ = new IconBtn(kExternalGlyph, [this] {
        // The page is tested on each click since there may be none yet. rebuild() also hides this
        // button until the page has a non-empty web_url.
        if (const auto &page = state_->pageData()) framework::detach(Nav::openExternal(text(*page, "web_url")));
    }, zelto::tr("Abrir no web", "Webで開く", "Open on the web"));
    webBtn_->setObjectName(QStringLiteral("report-web"));
    appBar_ = new QAppBar(QStringLiteral("#%1").arg(reportId), {refresh, webBtn_});

    body_ = new QStackedWidget;
    // The spinner must be the first page added: rebuild() selects it by index 0.
    body_->addWidget(reportSpinnerPage(QStringLiteral("report-spinner")));
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("report-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is watched as well as the screen, because its width also changes when the
    // vertical scroll bar comes or goes, and the screen itself gets no resize event for that.
    scroll_->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("report-cards"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#report-cards{background:#F8FAFC;}"));
    cards_ = new QVBoxLayout(content);
    // Spacing is zero because the gap between cards is the 12 px bottom margin that card() puts
    // inside each one.
    cards_->setSpacing(0);
    scroll_->setWidget(content);
    body_->addWidget(scroll_);

    // The composer, kept across rebuilds.
    composer_ = new QWidget(this);
    composer_->hide();
    composer_->setObjectName(QStringLiteral("report-composer"));
    composer_->setAttribute(Qt::WA_StyledBackground);
    composer_->setStyleSheet(QStringLiteral("#report-composer{background:#F8FAFC;border:1px solid #E2E8F0;border-radius:10px;}"));
    auto *compCol = new QVBoxLayout(composer_);
    compCol->setContentsMargins(10, 10, 10, 10);
    comment_ = new QPlainTextEdit;
    comment_->setObjectName(QStringLiteral("report-comment"));
    // The field's height is tied to its font: at least two lines and at most six, plus 12 px for
    // the frame and padding. With a line spacing of 16 px that is 44 to 108 px; longer text
    // scrolls inside the field.
    const int line = comment_->fontMetrics().lineSpacing();
    comment_->setMinimumHeight(line * 2 + 12);
    comment_->setMaximumHeight(line * 6 + 12);
    comment_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:white;border:1px solid #E2E8F0;border-radius:8px;}"));
    compCol->addWidget(comment_);
    pickedBox_ = new QWidget;
    // The layout takes pickedBox_ as its parent, so it need not be stored: refreshComposer() gets
    // it back through pickedBox_->layout().
    new ChipFlowLayout(pickedBox_, 6);
    compCol->addWidget(pickedBox_);
    auto *compButtons = new QHBoxLayout;
    // This button and the send button start with empty labels. refreshComposer() sets their texts,
    // and it runs after each rebuild that shows the cards, so the labels follow what the state
    // returns by then.
    attach_ = actionButton(QStringLiteral("report-attach"), QString(), kPaperclipGlyph,
                           QStringLiteral("QPushButton{color:#334155;background:white;border:1px solid #CBD5E1;border-radius:8px;padding:6px 12px;}"
                                          "QPushButton:disabled{color:#94A3B8;}"),
                           QColor(0xFF334155));
    send_ = actionButton(QStringLiteral("report-send"), QString(), kPaperPlaneGlyph,
                         QStringLiteral("QPushButton{color:white;background:#0D6EFD;border:none;border-radius:8px;padding:6px 14px;}"
                                        "QPushButton:disabled{background:#93C5FD;}"),
                         Qt::white);
    compButtons->addWidget(attach_);
    compButtons->addStretch(1);
    compButtons->addWidget(send_);
    compCol->addLayout(compButtons);
    connect(attach_, &QPushButton::clicked, this, [this] { pick(); });
    connect(send_, &QPushButton::clicked, this, [this] { framework::detach(sendComment()); });
    // A change to the picked files refreshes the composer alone. Going through rebuild() would
    // tear down the cards and move the text field for nothing more than a new chip.
    connect(state_, &ReportViewState::pickedChanged, this, [this] { refreshComposer(); });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    col->addWidget(body_, 1);

    // The order of these three steps matters: connect first so that no change signalled by load()
    // is missed, draw the state as it stands, then start loading. load() is passed to
    // framework::detach because a constructor cannot co_await it.
    connect(state_, &ReportViewState::changed, this, [this] { rebuild(); });
    rebuild();
    framework::detach(state_->load());
}

void ReportViewScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyMargins();
}

// Reacts to the viewport's resize but does not consume it: the base class result is returned, so
// the scroll area still handles the event.
bool ReportViewScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) applyMargins();
    return QWidget::eventFilter(watched, event);
}

void ReportViewScreen::applyMargins() {
    // The width the cards have: the list's, less its scroll bar.
    const int w = scroll_->viewport()->width() > 1 ? scroll_->viewport()->width() : width();
    // Above kWideFrom the cards form a centred column of kCardsWidth; at or below it they fill the
    // width, less 12 px on either side. The division rounds down: if w exceeds kCardsWidth by 201,
    // the side margin is 100 and the cards are one pixel wider than kCardsWidth.
    const int side = w > kWideFrom ? (w - kCardsWidth) / 2 : 12;
    cards_->setContentsMargins(side, 12, side, 12);
}

// Wraps content in three layers: an outer widget that carries the name and the gap to the next
// card, the painted panel, and an inner widget with the padding. Since the gap belongs to the
// card, a builder that returns nullptr leaves no hole in the column. The title row is left out
// when the title is empty, and its 14 px side padding matches the inner margins so that title and
// content line up.
QWidget *ReportViewScreen::card(const QString &name, QWidget *content, const QString &title, std::optional<QColor> accent) {
    auto *outer = new QWidget;
    outer->setObjectName(name);
    auto *outerCol = new QVBoxLayout(outer);
    outerCol->setContentsMargins(0, 0, 0, 12);
    auto *panel = new CardPanel(accent);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!title.isEmpty()) {
        auto *head = new QLabel(title);
        head->setObjectName(QStringLiteral("report-card-title"));
        head->setStyleSheet(QStringLiteral("color:#0F172A;font-weight:600;padding:10px 14px;border-bottom:1px solid #E2E8F0;"));
        col->addWidget(head);
    }
    auto *inner = new QWidget;
    auto *innerCol = new QVBoxLayout(inner);
    innerCol->setContentsMargins(14, 12, 14, 12);
    innerCol->addWidget(content);
    col->addWidget(inner);
    outerCol->addWidget(panel);
    return outer;
}

// Runs on every changed signal and once from the constructor. It first takes everything down, then
// picks one of three results: spinner, error block or cards. Loading is tested first, so a refresh
// hides a page that was already there until the state changes again.
void ReportViewScreen::rebuild() {
    const auto &page = state_->pageData();
    const Json &r = state_->r();
    // The subject is read only once a page exists; before that the title is just the number.
    // Report 42 shows as "#42" while loading and as "#42", two spaces and the subject afterwards.
    appBar_->setTitle(page ? QStringLiteral("#%1  %2").arg(reportId()).arg(text(r, "subject")) : QStringLiteral("#%1").arg(reportId()));
    appBar_->setSubtitle(page ? text(r, "view_label") : QString());
    webBtn_->setVisible(page && !text(*page, "web_url").isEmpty());

    // The composer leaves the old card before it goes.
    composer_->hide();
    // Without this step the text field would be destroyed along with the conversation card that
    // holds it, and a half-written comment with it. setParent() also leaves a widget hidden, which
    // is why conversationCard() calls show() after adding it.
    composer_->setParent(this);
    clearLayout(cards_);
    swapStatusPage(body_, status_, nullptr);
    if (state_->loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    // The error block replaces the cards only if there is no page. When an error is set but a page
    // is still held, the code goes on and shows that page.
    if (state_->error() && !page) {
        swapStatusPage(body_, status_,
                       reportErrorBlock(QStringLiteral("report-error"), state_->error(), [this] { framework::detach(state_->load()); }));
        return;
    }
    // Sets the margins before the cards go in, so they do not depend on a resize event arriving
    // after the build.
    applyMargins();
    // The list order is the order on screen. A builder returns nullptr when it has nothing to show
    // for this report or this user, hence the test before adding.
    for (QWidget *c : {headerCard(), confirmCard(), statusCard(), reportCard(), filesCard(), resolutionCard(), tasksCard(),
                       conversationCard()})
        if (c) cards_->addWidget(c);
    // The stretch takes up the leftover height, so a short report keeps its cards at the top at
    // their natural size instead of being spread over the viewport.
    cards_->addStretch(1);
    body_->setCurrentWidget(scroll_);
    // Comes last because the composer's buttons depend on busy() and its chips on the picked
    // files, and both may have changed along with the page.
    refreshComposer();
}

// Built for any loaded report, unlike most of the other cards. The badges are collected in a list
// first so that the row can be dropped when there are none, rather than leaving an empty strip
// above the subject.
QWidget *ReportViewScreen::headerCard() {
    const Json &r = state_->r();
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QList<QWidget *> badges;
    const QColor statusColor = gyColor(field(r, "status_color"), kSlate);
    if (const QString st = text(r, "status_label"); !st.isEmpty()) badges << new GyPill(st, statusColor);
    if (const QString type = text(r, "type_label"); !type.isEmpty()) badges << reportTypeBadge(type, text(r, "type"));
    // The pill appears from the first reopening on and shows the count: a reopen_count of 2 gives
    // "Reopened ×2", while 0 gives no pill.
    if (const qint64 n = asInt(field(r, "reopen_count")); n > 0) {
        auto *pill = new GyPill(state_->l("reopened", QStringLiteral("Reaberto"), QStringLiteral("再オープン"), QStringLiteral("Reopened")) +
                                    QStringLiteral(" ×%1").arg(n),
                                QColor(0xFFDC2626));
        pill->setObjectName(QStringLiteral("report-reopened-pill"));
        badges << pill;
    }
    if (asBool(field(r, "qa_human_review")))
        badges << new GyPill(state_->l("qa_human_review", QStringLiteral("Aguardando conferência humana"), QStringLiteral("人の確認待ち"),
                                       QStringLiteral("Awaiting human review")),
                             QColor(0xFFB45309));
    if (!badges.isEmpty()) col->addWidget(flowOf(badges, 6));
    auto *subject = selectable(text(r, "subject"), QStringLiteral("color:#0F172A;font-size:18px;font-weight:600;"));
    subject->setObjectName(QStringLiteral("report-subject"));
    col->addWidget(subject);

    const Json &reporter = field(r, "reporter");
    auto *who = new QHBoxLayout;
    who->setSpacing(8);
    who->addWidget(avatar(text(reporter, "photo"), text(reporter, "name"), 28), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *name = new QLabel(text(reporter, "name"));
    name->setStyleSheet(QStringLiteral("color:#0F172A;font-weight:600;"));
    names->addWidget(name);
    names->addWidget(small(state_->l("reporter", QStringLiteral("Solicitante"), QStringLiteral("依頼者"), QStringLiteral("Reporter")) +
                           QStringLiteral(" · ") + text(reporter, "role")));
    who->addLayout(names, 1);
    auto *times = new QVBoxLayout;
    times->setSpacing(0);
    auto *created = small(state_->l("created", QStringLiteral("Criado em"), QStringLiteral("作成"), QStringLiteral("Created")) + u' ' +
                          text(r, "created_at"));
    created->setAlignment(Qt::AlignRight);
    times->addWidget(created);
    auto *updated = small(state_->l("updated", QStringLiteral("Atualizado em"), QStringLiteral("更新"), QStringLiteral("Updated")) + u' ' +
                          text(r, "updated_at"));
    updated->setAlignment(Qt::AlignRight);
    times->addWidget(updated);
    // The time open is left out once the report is completed, even if the data still carries an
    // open_age, since the figure makes sense only for a report that is still running.
    if (const QString age = text(r, "open_age"); !age.isEmpty() && !asBool(field(r, "is_completed"))) {
        auto *open = small(state_->l("open_age", QStringLiteral("Em aberto"), QStringLiteral("経過"), QStringLiteral("Open for")) + u' ' + age,
                           QStringLiteral("#B45309"));
        open->setObjectName(QStringLiteral("report-open-age"));
        open->setAlignment(Qt::AlignRight);
        times->addWidget(open);
    }
    who->addLayout(times);
    col->addLayout(who);
    return card(QStringLiteral("report-card-header"), box);
}

// Shown when the report is awaiting confirmation or the user may confirm or reopen it. The right
// to confirm on behalf is not enough to bring the card up; it adds its button when one of the
// other conditions holds. The orange border marks the case where this user may confirm directly.
QWidget *ReportViewScreen::confirmCard() {
    const Json &r = state_->r();
    const bool awaiting = asBool(field(r, "is_awaiting"));
    const bool confirm = state_->can("confirm"), onBehalf = state_->can("confirm_on_behalf"), reopen = state_->can("reopen");
    if (!awaiting && !confirm && !reopen) return nullptr;
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (const QString notice = text(r, "awaiting_notice"); awaiting && !notice.isEmpty()) {
        auto *l = selectable(notice);
        l->setObjectName(QStringLiteral("report-awaiting-notice"));
        col->addWidget(l);
    }
    if (confirm)
        col->addWidget(selectable(state_->l("confirm_notice", QStringLiteral("Teste a correção e confirme a resolução ou reabra."),
                                            QStringLiteral("修正を確認し、解決を確認するか再オープンしてください。"),
                                            QStringLiteral("Test the fix, then confirm or reopen.")),
                                  QStringLiteral("color:#9A3412;")));
    QList<QWidget *> buttons;
    if (confirm || onBehalf) {
        // The user's own right to confirm wins over the right to act for the reporter when both
        // are set. Only the label differs: either way the button runs confirmResolution().
        const QString label = confirm ? state_->l("confirm", QStringLiteral("Confirmar resolução"), QStringLiteral("解決を確認"),
                                                  QStringLiteral("Confirm resolution"))
                                      : state_->l("confirm_on_behalf", QStringLiteral("Concluir no lugar do relator"),
                                                  QStringLiteral("依頼者に代わって完了"), QStringLiteral("Complete on behalf of the reporter"));
        auto *b = actionButton(QStringLiteral("report-confirm-btn"), label, kCircleCheckGlyph,
                               QStringLiteral("QPushButton{color:white;background:#16A34A;border:none;border-radius:8px;padding:7px 14px;font-weight:600;}"
                                              "QPushButton:disabled{background:#86EFAC;}"),
                               Qt::white);
        // Disabled while the state is busy, so a second action cannot be started from this button
        // during the first. The enabled flag is set at build time, so it follows busy() only
        // through another rebuild().
        b->setEnabled(!state_->busy());
        connect(b, &QPushButton::clicked, this, [this] { framework::detach(confirmResolution()); });
        buttons << b;
    }
    if (reopen) {
        auto *b = actionButton(QStringLiteral("report-reopen-btn"),
                               state_->l("reopen", QStringLiteral("Reabrir relato"), QStringLiteral("レポートを再オープン"), QStringLiteral("Reopen report")),
                               kRotateBackGlyph,
                               QStringLiteral("QPushButton{color:#DC2626;background:white;border:1px solid #F87171;border-radius:8px;padding:7px 14px;font-weight:600;}"
                                              "QPushButton:disabled{color:#FCA5A5;border-color:#FECACA;}"),
                               QColor(0xFFDC2626));
        b->setEnabled(!state_->busy());
        connect(b, &QPushButton::clicked, this, [this] { framework::detach(reopenReport()); });
        buttons << b;
    }
    if (!buttons.isEmpty()) col->addWidget(flowOf(buttons));
    return card(QStringLiteral("report-card-confirm"), box, {}, confirm ? std::optional<QColor>(QColor(0xFFF97316)) : std::nullopt);
}

// Needs a loaded page, because it dereferences pageData(). The card is dropped if the user cannot
// manage the report or the page offers no target statuses.
QWidget *ReportViewScreen::statusCard() {
    const QList<Json> targets = gyList(field(*state_->pageData(), "actions"));
    if (!state_->can("manage") || targets.isEmpty()) return nullptr;
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> buttons;
    for (const Json &t : targets) {
        const QColor color = Q::tone(field(t, "color"), kSlate);
        QColor border = color;
        // The border uses the status colour at half opacity. It has to be written in the HexArgb
        // form below, since plain name() gives "#RRGGBB" and would lose the alpha.
        border.setAlphaF(0.5);
        auto *b = new QPushButton(text(t, "label"));
        b->setObjectName(QStringLiteral("report-status-") + text(t, "status"));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:white;border:1px solid %2;border-radius:6px;padding:4px 10px;font-size:12px;}"
                                        "QPushButton:disabled{color:#94A3B8;border-color:#E2E8F0;background:#F8FAFC;}")
                             .arg(color.name(), border.name(QColor::HexArgb).replace(0, 1, QStringLiteral("#"))));
        // A target is clickable only if nothing is running, the data does not mark it disabled and
        // it is not the status the report already has. The current status therefore stays visible
        // in the row, greyed out.
        b->setEnabled(!state_->busy() && !asBool(field(t, "disabled")) && !asBool(field(t, "current")));
        // The target is captured by copy: the list it comes from is local to this method, while
        // the button lives until the next rebuild.
        connect(b, &QPushButton::clicked, this, [this, t] { framework::detach(changeStatus(t)); });
        buttons << b;
    }
    col->addWidget(flowOf(buttons, 6));
    if (state_->can("status_locked")) {
        auto *note = small(zelto::tr("Status travado pelo fluxo (só o relator fecha).", "ステータスはフローでロック中（完了は依頼者のみ）。",
                                     "Status locked by the flow (only the reporter closes)."));
        note->setObjectName(QStringLiteral("report-status-locked"));
        col->addWidget(note);
    }
    return card(QStringLiteral("report-card-status"), box,
                state_->l("update_status", QStringLiteral("Atualizar status"), QStringLiteral("ステータス更新"), QStringLiteral("Update status")));
}

QWidget *ReportViewScreen::reportCard() {
    const Json &r = state_->r();
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (const QString d = text(r, "description"); !d.isEmpty()) col->addWidget(selectable(d));
    // Adds one label and value row to the card, or none if the value is blank, so a report with
    // few details gets a short card instead of a column of empty labels. The fixed label width of
    // 150 px makes the values start at the same x position although each row is its own layout.
    auto kv = [&](const QString &label, const QString &value) {
        if (value.trimmed().isEmpty()) return;
        auto *line = new QHBoxLayout;
        auto *l = small(label);
        l->setFixedWidth(150);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->addWidget(l, 0, Qt::AlignTop);
        line->addWidget(selectable(value), 1);
        col->addLayout(line);
    };
    kv(state_->l("context", QStringLiteral("Contexto"), QStringLiteral("コンテキスト"), QStringLiteral("Context")), text(r, "context_label"));
    kv(state_->l("page_title", QStringLiteral("Título da página"), QStringLiteral("ページタイトル"), QStringLiteral("Page title")), text(r, "page_title"));
    kv(state_->l("page", QStringLiteral("Página"), QStringLiteral("ページ"), QStringLiteral("Page")), text(r, "page_url"));
    kv(state_->l("client_site", QStringLiteral("Cliente DX"), QStringLiteral("DXクライアント"), QStringLiteral("DX client")), text(r, "client_site_url"));
    const Json &inc = field(r, "incident");
    kv(state_->l("department", QStringLiteral("Depto do solicitante"), QStringLiteral("依頼者の部署"), QStringLiteral("Reporter dept.")), text(inc, "department"));
    kv(state_->l("sector", QStringLiteral("Setor / local"), QStringLiteral("部署・場所"), QStringLiteral("Sector / place")), text(inc, "sector"));
    kv(state_->l("date", QStringLiteral("Data"), QStringLiteral("日付"), QStringLiteral("Date")), text(inc, "date"));
    kv(state_->l("reason", QStringLiteral("Motivo do relato"), QStringLiteral("理由"), QStringLiteral("Reason")), text(inc, "reason"));
    kv(state_->l("objective", QStringLiteral("Objetivo"), QStringLiteral("目的"), QStringLiteral("Objective")), text(inc, "objective"));
    kv(state_->l("recommended", QStringLiteral("Solução recomendada"), QStringLiteral("推奨対応"), QStringLiteral("Recommended solution")),
       text(inc, "solution"));
    return card(QStringLiteral("report-card-report"), box,
                state_->l("tab_report", QStringLiteral("Relato"), QStringLiteral("レポート"), QStringLiteral("Report")));
}

// Builds a 150 px wide tile with a preview above the file name. The tile holds its own copy of the
// file's JSON for openFile(), and the file's index field, not its place in the list, is what names
// the tile and forms its address.
QWidget *ReportViewScreen::fileTile(const Json &file) {
    const QString name = text(file, "name"), mime = text(file, "mime"), viewer = text(file, "viewer");
    auto *tile = new Tappable([this, file] { openFile(file); });
    tile->setObjectName(QStringLiteral("report-file-%1").arg(asInt(field(file, "index"))));
    tile->setFixedWidth(150);
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    QWidget *preview = nullptr;
    // Makes a new label on each call. The image branch needs two of them, because a widget can
    // have only one parent and so cannot serve as both placeholder and error view.
    auto iconBox = [](char32_t glyph, QRgb fg, QRgb bg) {
        auto *l = new QLabel;
        l->setAlignment(Qt::AlignCenter);
        l->setPixmap(lucideIcon(glyph, QColor(fg), 32).pixmap(32, 32));
        l->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(QColor(bg).name()));
        return l;
    };
    // The viewer field is looked at before the name and type, so a file with viewer "image" gets a
    // picture preview whatever its name ends in. Images are cached at 300 px, twice the width of
    // the box. Files that match no case get the plain file icon.
    if (viewer == u"image") {
        auto *img = new NetImage;
        img->setBox(150, 96);
        img->setFit(ImageFit::Cover);
        img->setCacheWidth(300);
        img->setPlaceholder(iconBox(kImageGlyph, 0xFF94A3B8, 0xFFF1F5F9));
        img->setErrorView(iconBox(kImageGlyph, 0xFF94A3B8, 0xFFF1F5F9));
        const QString url = ReportsApi::fileUrl(reportId(), asInt(field(file, "index")));
        img->setAuthAddress(url);  // the back office's own address: it carries the sign-in
        img->setUrl(url);
        preview = img;
    } else if (viewer == u"pdf") {
        preview = iconBox(kDocumentGlyph, 0xFFDC2626, 0xFFFEF2F2);
    } else if (isReportVideoName(name, mime)) {
        preview = iconBox(kVideoGlyph, 0xFF7C3AED, 0xFFF5F3FF);
    } else {
        preview = iconBox(kFileGlyph, 0xFF64748B, 0xFFF1F5F9);
    }
    // Gives the icon boxes the same size as the pictures, so the file names line up across a row
    // of mixed tiles.
    preview->setFixedSize(150, 96);
    col->addWidget(preview);
    auto *label = new ElidedLabel(name);
    label->setStyleSheet(QStringLiteral("color:#334155;font-size:12px;"));
    col->addWidget(label);
    return tile;
}

QWidget *ReportViewScreen::filesCard() {
    const QList<Json> &files = state_->files();
    if (files.isEmpty()) return nullptr;
    QList<QWidget *> tiles;
    for (const Json &f : files) tiles << fileTile(f);
    return card(QStringLiteral("report-card-files"), flowOf(tiles, 10),
                state_->l("attachment", QStringLiteral("Anexos"), QStringLiteral("添付"), QStringLiteral("Attachments")) +
                    QStringLiteral(" (%1)").arg(files.size()));
}

QWidget *ReportViewScreen::resolutionCard() {
    const Json &r = state_->r();
    const QString note = text(r, "release_note");
    const Json &by = field(r, "resolved_by");
    // resolved_by is accepted in two shapes: an object counts if it has members, any other value
    // if it reads as non-empty text. An empty object therefore does not bring up the card by
    // itself.
    const bool hasBy = by.is_object() ? !by.empty() : !asStr(by).isEmpty();
    const Json &time = field(r, "solution_time");
    const bool timed = asBool(field(time, "available"));
    if (note.isEmpty() && !hasBy && !timed) return nullptr;
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (hasBy) {
        auto *line = new QHBoxLayout;
        line->addWidget(avatar(text(by, "photo"), text(by, "name"), 24));
        line->addWidget(new QLabel(text(by, "name") + QStringLiteral(" · ") + text(by, "at")), 1);
        col->addLayout(line);
    }
    // Unlike the helper in reportCard(), this one does not skip blank values. The test on timed
    // decides for both rows together.
    auto kv = [&](const QString &label, const QString &value) {
        auto *line = new QHBoxLayout;
        auto *l = small(label);
        l->setFixedWidth(150);
        line->addWidget(l);
        line->addWidget(selectable(value), 1);
        col->addLayout(line);
    };
    if (timed) {
        kv(state_->l("solution_total", QStringLiteral("Tempo para finalizar"), QStringLiteral("完了までの時間"), QStringLiteral("Time to finish")),
           text(time, "total"));
        kv(state_->l("solution_business", QStringLiteral("Tempo útil de solução"), QStringLiteral("営業時間での解決時間"), QStringLiteral("Business time")),
           text(time, "business"));
    }
    if (!note.isEmpty()) {
        auto *h = new QLabel(state_->l("release_note", QStringLiteral("Release note"), QStringLiteral("リリースノート"), QStringLiteral("Release note")));
        h->setStyleSheet(QStringLiteral("color:#334155;font-size:12px;font-weight:600;"));
        col->addWidget(h);
        col->addWidget(selectable(note));
    }
    return card(QStringLiteral("report-card-resolution"), box,
                state_->l("resolved_by", QStringLiteral("Resolução"), QStringLiteral("解決"), QStringLiteral("Resolution")));
}

QWidget *ReportViewScreen::tasksCard() {
    // Needs a loaded page, like statusCard(), since it dereferences pageData().
    const QList<Json> tasks = gyList(field(*state_->pageData(), "linked_tasks"));
    if (tasks.isEmpty()) return nullptr;
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    for (const Json &t : tasks) {
        auto *line = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(lucideIcon(kTaskGlyph, kSlate, 16).pixmap(16, 16));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(text(t, "title"));
        title->setWordWrap(true);
        // Limits the wrapped title to two lines plus 2 px of slack: with a line spacing of 16 px
        // the label stops at 34 px, and the rest of a longer title is cut off.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(title);
        QStringList parts;
        // Collects the non-empty values before joining, so a missing one leaves no stray
        // separator: a task without an assignee reads as status, one dot, due date.
        for (const char *key : {"status_label", "assignee", "due"})
            if (const QString v = text(t, key); !v.isEmpty()) parts << v;
        texts->addWidget(small(parts.join(QStringLiteral(" · "))));
        line->addLayout(texts, 1);
        col->addLayout(line);
    }
    return card(QStringLiteral("report-card-tasks"), box,
                state_->l("linked_tasks", QStringLiteral("Tarefa ligada"), QStringLiteral("関連タスク"), QStringLiteral("Linked task")));
}

// Draws one timeline item in one of two forms: a slim line for a status change, or a bordered
// panel for any other kind, which is treated as a comment. The item at index 0 is marked as the
// latest, so the timeline has to arrive newest first; nothing here sorts it.
QWidget *ReportViewScreen::timelineEntry(const Json &entry, int index) {
    const bool latest = index == 0;
    auto latestPill = [] {
        auto *p = new GyPill(zelto::tr("mais recente", "最新", "latest"), QColor(0xFF0A58CA));
        p->setObjectName(QStringLiteral("report-latest"));
        return p;
    };
    if (text(entry, "kind") == u"status") {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("report-event-%1").arg(index));
        auto *line = new QHBoxLayout(w);
        line->setContentsMargins(0, 4, 0, 4);
        const QColor color = gyColor(field(entry, "status_color"), kSlate);
        auto *dot = new QLabel;
        // A radius of 4 px on an 8 by 8 px label turns the square into a round dot.
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(color.name()));
        line->addWidget(dot);
        line->addWidget(new GyPill(text(entry, "status_label"), color));
        auto *actor = new ElidedLabel(text(entry, "actor"));
        actor->setStyleSheet(QStringLiteral("color:#334155;"));
        line->addWidget(actor, 1);
        if (latest) line->addWidget(latestPill());
        line->addWidget(small(text(entry, "at")));
        return w;
    }
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("report-event-%1").arg(index));
    w->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to this widget's object name, so the border and background do not spread
    // to the labels inside, as a rule without a selector would. The user's own comments get a blue
    // background, and the latest entry a blue border; the two are independent.
    w->setStyleSheet(QStringLiteral("#report-event-%1{background:%2;border:1px solid %3;border-radius:10px;}")
                         .arg(index)
                         .arg(asBool(field(entry, "is_mine")) ? QStringLiteral("#EFF6FF") : QStringLiteral("white"),
                              latest ? QStringLiteral("#BFDBFE") : QStringLiteral("#E2E8F0")));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(10, 8, 10, 8);
    auto *head = new QHBoxLayout;
    head->addWidget(avatar(text(entry, "user_photo"), text(entry, "user_name"), 22));
    auto *name = new QLabel(text(entry, "user_name"));
    name->setStyleSheet(QStringLiteral("font-weight:600;color:#0F172A;background:transparent;border:none;"));
    head->addWidget(name);
    if (latest) head->addWidget(latestPill());
    head->addStretch(1);
    head->addWidget(small(text(entry, "at")));
    col->addLayout(head);
    auto *body = selectable(cleanReportComment(text(entry, "text")), QStringLiteral("color:#0F172A;background:transparent;border:none;"));
    body->setObjectName(QStringLiteral("report-comment-text"));
    col->addWidget(body);
    QList<QWidget *> tiles;
    for (const Json &a : gyList(field(entry, "attachments"))) {
        const QString aname = text(a, "name");
        const bool image = asBool(field(a, "is_image"));
        // Opening prefers the PDF address when the attachment has one and falls back to its plain
        // url. The thumbnail below still loads from url, so picture and opened document can come
        // from different addresses.
        const QString url = text(a, "pdf_url").isEmpty() ? text(a, "url") : text(a, "pdf_url");
        auto *tile = new Tappable([this, url, aname, image] { openUrl(url, aname, image); });
        tile->setObjectName(QStringLiteral("report-attachment"));
        auto *tcol = new QHBoxLayout(tile);
        tcol->setContentsMargins(0, 0, 0, 0);
        if (image) {
            auto *img = new NetImage;  // an address from the timeline: no sign-in headers
            img->setBox(132, 88);
            img->setFit(ImageFit::Cover);
            img->setCacheWidth(280);
            auto *ph = new QWidget;
            ph->setStyleSheet(QStringLiteral("background:#E2E8F0;border-radius:6px;"));
            img->setPlaceholder(ph);
            img->setUrl(text(a, "url"));
            img->setFixedSize(132, 88);
            tcol->addWidget(img);
        } else {
            tile->setStyleSheet(QStringLiteral("background:#F1F5F9;border-radius:8px;"));
            // Replaces the zero margins set above: the image tile is the bare picture, while this
            // one is a padded chip with icon, name and, if known, size.
            tcol->setContentsMargins(8, 4, 8, 4);
            auto *icon = new QLabel;
            icon->setPixmap(lucideIcon(isReportVideoName(aname) ? kVideoGlyph : kDocumentGlyph, kSlate, 14).pixmap(14, 14));
            tcol->addWidget(icon);
            QString label = aname;
            if (const QString size = text(a, "size"); !size.isEmpty()) label += QStringLiteral("  ") + size;
            tcol->addWidget(new QLabel(label));
        }
        tiles << tile;
    }
    if (!tiles.isEmpty()) col->addWidget(flowOf(tiles, 6));
    return w;
}

// Built for any loaded report, with a note in place of entries when the timeline is empty. The
// number in the title counts status changes as well as comments, since both are timeline items.
QWidget *ReportViewScreen::conversationCard() {
    const QList<Json> timeline = gyList(field(*state_->pageData(), "timeline"));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (state_->can("comment")) {
        // Adding the composer makes it a child of this card, which is why rebuild() has to take it
        // back before clearing. Without the right to comment it stays hidden under the screen.
        col->addWidget(composer_);
        composer_->show();
    }
    if (timeline.isEmpty()) {
        auto *none = small(state_->l("no_comments", QStringLiteral("Nenhum comentário ainda."), QStringLiteral("まだコメントはありません。"),
                                     QStringLiteral("No comments yet.")));
        none->setObjectName(QStringLiteral("report-no-comments"));
        col->addWidget(none);
    }
    for (int i = 0; i < timeline.size(); ++i) col->addWidget(timelineEntry(timeline.at(i), i));
    return card(QStringLiteral("report-card-conversation"), box,
                state_->l("conversation", QStringLiteral("Conversa e respostas"), QStringLiteral("会話と回答"), QStringLiteral("Conversation")) +
                    QStringLiteral(" (%1)").arg(timeline.size()));
}

// Brings the composer in line with the state without touching the typed text. It runs at the end
// of a rebuild that shows the cards and on each pickedChanged. The text field is deliberately left
// enabled while busy; sendComment() copes with text added during that time.
void ReportViewScreen::refreshComposer() {
    comment_->setPlaceholderText(state_->l("comment_placeholder", QStringLiteral("Escreva um comentário"), QStringLiteral("コメントを書く"),
                                           QStringLiteral("Write a comment")));
    attach_->setText(state_->l("attach", QStringLiteral("Anexar"), QStringLiteral("添付"), QStringLiteral("Attach")));
    send_->setText(state_->l("send", QStringLiteral("Enviar"), QStringLiteral("送信"), QStringLiteral("Send")));
    attach_->setEnabled(!state_->busy());
    send_->setEnabled(!state_->busy());
    send_->setIcon(state_->busy() ? QIcon() : lucideIcon(kPaperPlaneGlyph, Qt::white, 16));
    auto *flow = pickedBox_->layout();
    // The chips are rebuilt from nothing because each remove button holds a position in the picked
    // list. With three files, removing number 0 turns the old number 1 into number 0, and a chip
    // kept from before would then remove the wrong file.
    clearLayout(flow);
    const auto &picked = state_->picked();
    for (int i = 0; i < picked.size(); ++i) {
        auto *chip = new QWidget;
        chip->setObjectName(QStringLiteral("report-picked-%1").arg(i));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("#report-picked-%1{background:white;border:1px solid #CBD5E1;border-radius:12px;}").arg(i));
        auto *line = new QHBoxLayout(chip);
        line->setContentsMargins(8, 2, 4, 2);
        auto *name = new QLabel(picked.at(i).second);
        name->setStyleSheet(QStringLiteral("border:none;font-size:12px;"));
        line->addWidget(name);
        auto *remove = new IconBtn(kRemoveGlyph, [this, i] { state_->removePicked(i); }, {}, 20, 12);
        remove->setObjectName(QStringLiteral("report-picked-remove"));
        line->addWidget(remove);
        flow->addWidget(chip);
    }
    pickedBox_->setVisible(!picked.isEmpty());
}

// Opens one of the report's own files, addressed by report number and file index. Videos go to the
// video screen and everything else to the document viewer. The test is on name and type, and it
// comes before the viewer field is used.
void ReportViewScreen::openFile(const Json &file) {
    const QString name = text(file, "name"), mime = text(file, "mime");
    const QString url = ReportsApi::fileUrl(reportId(), asInt(field(file, "index")));
    if (isReportVideoName(name, mime)) {
        framework::detach(Nav::push(this, new ReportVideoScreen(url, name, true), QStringLiteral("report_video")));
        return;
    }
    DocumentViewerScreen::Input in{url, name, text(file, "ext"), mime, asInt(field(file, "size")), text(file, "viewer")};
    framework::detach(Nav::push(this, new DocumentViewerScreen(in), QStringLiteral("report_file")));
}

// Counterpart of openFile() for timeline attachments, which come with a ready address. Their
// extension, type and size are passed as empty or 0, so a video is recognised by its name alone.
// An image is announced with the viewer value "image", the same word fileTile() tests for.
void ReportViewScreen::openUrl(const QString &url, const QString &name, bool image) {
    if (isReportVideoName(name)) {
        framework::detach(Nav::push(this, new ReportVideoScreen(url, name, false), QStringLiteral("report_video")));
        return;
    }
    DocumentViewerScreen::Input in{url, name, QString(), QString(), 0, image ? QStringLiteral("image") : QString()};
    framework::detach(Nav::push(this, new DocumentViewerScreen(in), QStringLiteral("report_file")));
}

// The target is taken by value because the coroutine outlives the click: a rebuild during the
// dialog destroys the button and the lambda holding the original, and a reference would then
// dangle.
QCoro::Task<void> ReportViewScreen::changeStatus(Json target) {
    // The screen can be closed while a dialog is open. The QPointer turns null in that case, so it
    // is checked after the wait and before any member is used.
    QPointer<ReportViewScreen> self(this);
    const QString label = text(target, "label");
    std::optional<QString> minutes;
    // One dialog is shown in either case. If the status needs minutes, the question for them,
    // prefilled with the stored resolution_minutes, also serves as the confirmation, and no answer
    // ends the action. Otherwise a yes or no dialog is shown and minutes stays unset, which
    // setStatus() receives as such.
    if (asBool(field(target, "needs_minutes"))) {
        auto asking = askReportMinutes(this, label, state_->l("minutes_label", QStringLiteral("Minutos gastos"), QStringLiteral("作業時間（分）"),
                                                        QStringLiteral("Minutes spent")),
                                       QString::number(asInt(field(state_->r(), "resolution_minutes"))));
        minutes = co_await std::move(asking);
        if (!self || !minutes) co_return;
    } else {
        const QString title = state_->l("update_status", QStringLiteral("Atualizar status"), QStringLiteral("ステータス更新"), QStringLiteral("Update status"));
        const bool sure = co_await confirmDialog(this, label, label, false, title);
        if (!self || !sure) co_return;
    }
    auto running = self->state_->setStatus(text(target, "status"), minutes, label);
    // Nothing is read from the screen after this wait, so self needs no further check. The cards
    // catch up through the state's changed signal.
    co_await std::move(running);
}

// Serves both the reporter's confirmation and the one made on the reporter's behalf. The same text
// is used as dialog title and as button label.
QCoro::Task<void> ReportViewScreen::confirmResolution() {
    QPointer<ReportViewScreen> self(this);
    const QString label = state_->l("confirm", QStringLiteral("Confirmar resolução"), QStringLiteral("解決を確認"), QStringLiteral("Confirm resolution"));
    const QString body = state_->l("confirm_body", QStringLiteral("Confirmar que o problema foi resolvido?"), QStringLiteral("問題が解決したことを確認しますか？"),
                                   QStringLiteral("Confirm the problem was solved?"));
    const bool sure = co_await confirmDialog(this, body, label, false, label);
    if (!self || !sure) co_return;
    auto running = self->state_->confirm();
    co_await std::move(running);
}

QCoro::Task<void> ReportViewScreen::reopenReport() {
    QPointer<ReportViewScreen> self(this);
    ReopenTexts t;
    t.title = state_->l("reopen_title", QStringLiteral("Reabrir relato"), QStringLiteral("レポートを再オープン"), QStringLiteral("Reopen report"));
    t.hint = state_->l("reopen_hint", QStringLiteral("Descreva o problema encontrado após os testes."), QStringLiteral("テスト後に見つかった問題を記入してください。"),
                       QStringLiteral("Describe what is still wrong."));
    t.label = state_->l("reopen_label", QStringLiteral("Justificativa da reabertura"), QStringLiteral("再オープンの理由"), QStringLiteral("Reason for reopening"));
    t.placeholder = state_->l("reopen_placeholder", QString(), QString(), QString());
    t.required = state_->l("reopen_required", QStringLiteral("A justificativa é obrigatória."), QStringLiteral("理由は必須です。"),
                           QStringLiteral("A reason is required."));
    t.confirm = state_->l("reopen", QStringLiteral("Reabrir relato"), QStringLiteral("レポートを再オープン"), QStringLiteral("Reopen report"));
    auto asking = askReopenReason(this, t);
    const std::optional<QString> reason = co_await std::move(asking);
    // Stops when the screen is gone, when no reason came back, or when the reason is an empty
    // string, so reopen() is not called without a text.
    if (!self || !reason || reason->isEmpty()) co_return;
    auto running = self->state_->reopen(*reason);
    co_await std::move(running);
}

void ReportViewScreen::pick() {
    QList<platform::PickedFile> files;
    // A failure in the file dialog is reported as a toast and leaves the files picked earlier as
    // they were.
    try {
        files = platform::FileDialog::I().pickFiles(this, platform::FileKind::Any);
    } catch (const std::exception &e) {
        toast(QString::fromUtf8(e.what()));
        return;
    }
    // Only files on this machine can be sent.
    for (const auto &f : files)
        if (!f.path.isEmpty()) state_->addPicked({f.path, f.name.isEmpty() ? QFileInfo(f.path).fileName() : f.name});
}

QCoro::Task<void> ReportViewScreen::sendComment() {
    QPointer<ReportViewScreen> self(this);
    // Keeps a copy of what is sent, to compare with the field after the wait. A rebuild in between
    // does no harm, as the composer and its field survive it.
    const QString typed = comment_->toPlainText();
    auto sending = state_->send(typed);
    const bool sent = co_await std::move(sending);
    // If sending fails, the field is left as it is, so the user can try again without retyping.
    if (!sent || !self) co_return;
    // The field stays open while the comment travels: only the text that
    // went out leaves it, and what was typed after it stays.
    QPlainTextEdit *field = self->comment_;
    const QString now = field->toPlainText();
    if (now == typed) {
        // Nothing was typed during the wait, so the whole field was sent and can be emptied.
        field->clear();
    } else if (now.startsWith(typed)) {
        // Skips the sent text and the white space after it. If "Done" was sent and the field now
        // holds "Done", two line breaks and "Also", the count starts at 4, moves to 6 and leaves
        // "Also". If the sent part itself was edited meanwhile, neither branch applies and the
        // field is left alone.
        qsizetype from = typed.size();
        while (from < now.size() && now.at(from).isSpace()) ++from;
        field->setPlainText(now.mid(from));
        // setPlainText() puts the cursor back at the start; moving it to the end lets the user go
        // on typing where they were.
        field->moveCursor(QTextCursor::End);
    }
}

} // namespace zelto

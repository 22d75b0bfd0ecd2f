/*
 * Shows a failed part of the screen as an error message and tries to build it again, by itself
 * after a countdown or when the user presses the button. A round runs from schedule() through
 * tick() and retry() to afterRetryDelay(), which asks the surrounding GuardedBuild to rebuild;
 * failedAgain() then closes the round and plans the next one. The handlers change the state fields
 * and call refresh(), which writes texts and icons to both layouts, so a change of layout in
 * mid-round shows the same state. chooseLayout() picks the layout from the size alone.
 */
#include "zelto/widgets/friendly_error_view.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/core/error_report.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"

#include "framework/navigator.h"
#include "platform/clipboard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr framework::Duration kSpinnerStep{100};

// A refresh arrow: three quarters of a circle with an arrow head.
void drawRefresh(QPainter &p, const QRectF &box, const QColor &colour, int rotationDeg = 0, bool spinner = false) {
    const qreal w = box.width();
    const QRectF arc = box.adjusted(w * 0.18, w * 0.18, -w * 0.18, -w * 0.18);
    QPen pen(colour, std::max<qreal>(1.0, w * 0.11), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock. So
    // 90 is the top, and subtracting the rotation turns the arc clockwise. The 270 degrees run
    // from the top over the left side to three o'clock and leave the upper right quarter open for
    // the arrow head.
    const int start = (90 - rotationDeg) * 16;
    const int span = (spinner ? 100 : 270) * 16;
    p.drawArc(arc, start, span);
    if (spinner) return;
    // Arrow head at the start of the arc (the top), pointing clockwise.
    const QPointF tip(arc.center().x(), arc.top());
    const qreal h = w * 0.2;
    QPainterPath head;
    head.moveTo(tip + QPointF(h * 0.9, 0));
    head.lineTo(tip + QPointF(-h * 0.2, -h * 0.65));
    head.lineTo(tip + QPointF(-h * 0.2, h * 0.65));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

// A negative step draws the still arrow; from 0 up it draws the spinner arc, turned 30 degrees a
// step. Step 3 starts the arc at three o'clock, and step 12 looks like step 0, so the caller can
// count on without wrapping.
QIcon refreshIcon(const QColor &colour, int step = -1) {
    const int size = 32;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawRefresh(p, QRectF(0, 0, size, size), colour, step < 0 ? 0 : step * 30, step >= 0);
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    p.end();
    return QIcon(pm);
}

// Two overlapping sheets, or the check mark once copied.
QIcon copyIcon(bool copied) {
    const int size = 32;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (copied) {
        p.setPen(QPen(QColor::fromRgba(ThemeColors::success), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{7, 17}, {13, 23}, {25, 9}};
        p.drawPolyline(tick, 3);
    } else {
        p.setPen(QPen(QColor::fromRgba(ThemeColors::inkSoft), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(11, 11, 15, 17), 3, 3);
        p.drawRoundedRect(QRectF(6, 4, 15, 17), 3, 3);
    }
    p.end();
    return QIcon(pm);
}

// The rounded tile with a small card of three bars and a refresh badge.
class Illustration : public QWidget {
public:
    explicit Illustration(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("friendly-error-illustration")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Every measure below is a fraction of the shorter side, so the drawing keeps its
        // proportions at both sizes chooseLayout() sets.
        const qreal s = std::min(width(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ThemeColors::selectedFill));
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);

        const QRectF card(s * 0.16, s * 0.22, s * 0.58, s * 0.48);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor::fromRgba(ThemeColors::line), std::max<qreal>(1.0, s * 0.015)));
        p.drawRoundedRect(card, s * 0.07, s * 0.07);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFCBD5E1));
        const qreal pad = card.width() * 0.12, inner = card.width() - 2 * pad, bar = s * 0.055;
        const qreal fractions[] = {0.9, 0.65, 0.8};
        for (int i = 0; i < 3; ++i) {
            const QRectF r(card.left() + pad, card.top() + pad + i * bar * 2.1, inner * fractions[i], bar);
            p.drawRoundedRect(r, bar / 2, bar / 2);
        }

        // The badge's centre lies close to the card's lower right corner, at 0.74 and 0.70 of the
        // side. It is painted last so that its white ring cuts it out from the card.
        const qreal radius = s * 0.16;
        const QPointF centre(s * 0.74, s * 0.72);
        p.setBrush(QColor::fromRgba(ThemeColors::primary));
        p.setPen(QPen(Qt::white, std::max<qreal>(1.0, s * 0.03)));
        p.drawEllipse(centre, radius, radius);
        const QRectF icon(centre.x() - radius * 0.8, centre.y() - radius * 0.8, radius * 1.6, radius * 1.6);
        drawRefresh(p, icon, Qt::white);
    }
};

// A title of at most `maxLines` lines, the last one cut with an ellipsis.
// text() is the whole title; the label draws it cut.
class ElidedTitle : public QLabel {
public:
    ElidedTitle(int maxLines, QWidget *parent) : QLabel(parent), maxLines_(maxLines) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }
    // The lines as drawn at the current width.
    QStringList lines() const {
        const QString full = text();
        QStringList out;
        const int w = std::max(1, width());
        QTextLayout layout(full, font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width must be set before the line's start and length are read, as this is what
            // breaks the text.
            line.setLineWidth(w);
            // The last allowed line takes all the remaining text, not just what the layout would
            // put on it, so the ellipsis appears only if that rest is too wide. simplified() turns
            // line breaks in it into spaces, since it is drawn as one line.
            if (out.size() == maxLines_ - 1) {
                out << fontMetrics().elidedText(full.mid(line.textStart()).simplified(), Qt::ElideRight, w);
                break;
            }
            out << full.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }
    QSize sizeHint() const override {
        const QFontMetrics fm = fontMetrics();
        // The height is always that of maxLines_ lines, so the row does not change height when the
        // title wraps at another width.
        return {fm.horizontalAdvance(text()), fm.lineSpacing() * maxLines_};
    }
    // A minimum width of 0 lets the row shrink below the title's length; lines() then wraps and
    // cuts it.
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QStringList ls = lines();
        const QFontMetrics fm = fontMetrics();
        // Centres the block of lines: at height 40 with two lines of 16 the top is (40 - 32) / 2 =
        // 4. drawText takes the baseline, hence the ascent added below.
        const int top = (height() - fm.lineSpacing() * static_cast<int>(ls.size())) / 2;
        for (int i = 0; i < ls.size(); ++i) p.drawText(0, top + i * fm.lineSpacing() + fm.ascent(), ls[i]);
    }

private:
    int maxLines_;
};

// A widget of limited width in the middle of a column. (An alignment flag
// would size a word-wrapped label by its hint, not by the width it gets.)
void addCentred(QVBoxLayout *column, QWidget *w) {
    auto *row = new QHBoxLayout();
    // The widget alone has a stretch factor, so it takes the row's width up to its maximum and the
    // two spacers share what is left. The hint, limited to 340, gets 130 on each side in a row of
    // 600.
    row->addStretch(0);
    row->addWidget(w, 1);
    row->addStretch(0);
    column->addLayout(row);
}

QPushButton *linkButton(const QString &name, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("variant", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

FriendlyErrorView::FriendlyErrorView(framework::CaughtError details, QWidget *parent)
    : QWidget(parent), details_(std::move(details)) {
    setObjectName(QStringLiteral("friendly-error-view"));
    timer_.setCallback([this] { tick(); });
    retryDelay_.setCallback([this] { afterRetryDelay(); });
    spinner_.setCallback([this] {
        ++spinnerStep_;
        refresh();
    });

    pages_ = new QStackedLayout(this);

    // Full layout: a centred, scrollable column on a light background.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("friendly-error-full"));
    // The column fills the viewport when its content is short, which lets the stretches at its top
    // and bottom centre the content; when the content is taller, the area scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    full_ = scroll;
    auto *column = new QWidget(scroll);
    column->setAutoFillBackground(true);
    QPalette light = column->palette();
    light.setColor(QPalette::Window, QColor::fromRgba(ThemeColors::fieldFill));
    column->setPalette(light);
    scroll->setWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    col->addStretch(1);

    illustration_ = new Illustration(column);
    col->addWidget(illustration_, 0, Qt::AlignHCenter);

    title_ = new QLabel(column);
    title_->setObjectName(QStringLiteral("friendly-error-title"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setProperty("textStyle", QStringLiteral("headline"));
    col->addWidget(title_);

    hint_ = new QLabel(column);
    hint_->setObjectName(QStringLiteral("friendly-error-hint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setMaximumWidth(340);
    addCentred(col, hint_);

    button_ = new QPushButton(column);
    button_->setObjectName(QStringLiteral("friendly-error-retry"));
    button_->setIconSize(QSize(18, 18));
    connect(button_, &QPushButton::clicked, this, [this] { retry(); });
    col->addWidget(button_, 0, Qt::AlignHCenter);

    auto *links = new QHBoxLayout();
    links->setSpacing(8);
    links->addStretch(1);
    back_ = linkButton(QStringLiteral("friendly-error-back"), column);
    connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
    links->addWidget(back_);
    detailsToggle_ = linkButton(QStringLiteral("friendly-error-details-toggle"), column);
    connect(detailsToggle_, &QPushButton::clicked, this, [this] { toggleDetails(); });
    links->addWidget(detailsToggle_);
    links->addStretch(1);
    col->addLayout(links);

    detailsBox_ = new QFrame(column);
    detailsBox_->setObjectName(QStringLiteral("friendly-error-details"));
    detailsBox_->setMaximumWidth(420);
    detailsBox_->setFrameShape(QFrame::StyledPanel);
    auto *box = new QHBoxLayout(detailsBox_);
    box->setContentsMargins(12, 10, 8, 10);
    auto *texts = new QVBoxLayout();
    technicalLabel_ = new QLabel(detailsBox_);
    technicalLabel_->setObjectName(QStringLiteral("friendly-error-technical"));
    technicalLabel_->setWordWrap(true);
    technicalLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Error texts may hold angle brackets, which a label would otherwise take for markup.
    technicalLabel_->setTextFormat(Qt::PlainText);
    technicalLabel_->setProperty("textStyle", QStringLiteral("caption"));
    QFont mono = technicalLabel_->font();
    mono.setFamilies({QStringLiteral("Menlo"), QStringLiteral("Consolas"), QStringLiteral("Courier New")});
    // The hint asks for some fixed-width font where none of the named families is installed.
    mono.setStyleHint(QFont::Monospace);
    technicalLabel_->setFont(mono);
    texts->addWidget(technicalLabel_);
    note_ = new QLabel(detailsBox_);
    note_->setObjectName(QStringLiteral("friendly-error-note"));
    note_->setWordWrap(true);
    note_->setProperty("textStyle", QStringLiteral("caption"));
    texts->addWidget(note_);
    box->addLayout(texts, 1);
    copy_ = linkButton(QStringLiteral("friendly-error-copy"), detailsBox_);
    copy_->setIconSize(QSize(18, 18));
    connect(copy_, &QPushButton::clicked, this, [this] { copyTechnical(); });
    box->addWidget(copy_, 0, Qt::AlignTop);
    addCentred(col, detailsBox_);
    col->addStretch(1);
    pages_->addWidget(full_);

    // Compact layout: one row.
    compact_ = new QWidget(this);
    compact_->setObjectName(QStringLiteral("friendly-error-compact"));
    auto *row = new QHBoxLayout(compact_);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    compactIcon_ = new QLabel(QStringLiteral("⚠"), compact_);
    compactIcon_->setObjectName(QStringLiteral("friendly-error-compact-icon"));
    compactIcon_->setStyleSheet(QStringLiteral("color: #F59E0B;"));
    row->addWidget(compactIcon_);
    auto *compactTitle = new ElidedTitle(2, compact_);
    compactTitle->setObjectName(QStringLiteral("friendly-error-compact-title"));
    compactTitle->setProperty("textStyle", QStringLiteral("title"));
    compactTitle_ = compactTitle;
    row->addWidget(compactTitle, 1);
    compactButton_ = new QPushButton(compact_);
    compactButton_->setObjectName(QStringLiteral("friendly-error-compact-retry"));
    compactButton_->setIconSize(QSize(14, 14));
    compactButton_->setStyleSheet(QStringLiteral("padding: 4px 10px;"));
    connect(compactButton_, &QPushButton::clicked, this, [this] { retry(); });
    row->addWidget(compactButton_);
    pages_->addWidget(compact_);

    if (framework::Navigator *nav = framework::Navigator::root())
        connect(nav, &framework::Navigator::stackChanged, this, [this] { refresh(); });
    // The texts are set only in refresh(), so a change of language needs no more than another
    // call.
    language_ = AppLang::code().listen([this](const QString &) { refresh(); });

    // These calls come last because they use the widgets built above: schedule() ends in
    // refresh(), which writes to both layouts. It also starts the first countdown.
    chooseLayout();
    schedule();
}

FriendlyErrorView::~FriendlyErrorView() = default;

std::unique_ptr<QWidget> FriendlyErrorView::build(const framework::CaughtError &details) {
    return std::make_unique<FriendlyErrorView>(details);
}

// The page on show is the only record of the layout, so there is no separate flag to keep in step.
bool FriendlyErrorView::compact() const { return pages_->currentWidget() == compact_; }

int FriendlyErrorView::illustrationSize() const { return illustration_->width(); }

void FriendlyErrorView::failedAgain(const framework::CaughtError &details) {
    details_ = details;
    // Only a failure that ends a running attempt plans the next countdown. At other times the new
    // details are shown and a countdown in progress goes on undisturbed.
    if (retrying_) {
        retrying_ = false;
        spinner_.stop();
        schedule();
        return;
    }
    refresh();
}

void FriendlyErrorView::schedule() {
    timer_.stop();
    // attempt_ indexes the list of waiting times. Once they are used up no timer starts, and the
    // countdown of 0 makes refresh() ask the user to press the button.
    if (attempt_ < static_cast<int>(kCountdownSeconds.size())) {
        countdown_ = kCountdownSeconds[attempt_];
        timer_.start(kTick, true);
    } else {
        countdown_ = 0;
    }
    refresh();
}

void FriendlyErrorView::tick() {
    if (retrying_) return;
    // A countdown of 3 shows 3, 2 and 1 for one tick each, and the third tick starts the attempt;
    // 0 is never shown as a number.
    if (countdown_ > 1) {
        --countdown_;
        refresh();
        return;
    }
    timer_.stop();
    // Counted before the attempt, because a failure leads to schedule(), which reads it for the
    // next wait. Pressing the button does not count, so a failed manual attempt gets the same
    // waiting time again.
    ++attempt_;
    retry();
}

void FriendlyErrorView::retry() {
    // A second press, or one that meets the countdown's own attempt, must not start another round.
    if (retrying_) return;
    timer_.stop();
    retrying_ = true;
    countdown_ = 0;
    spinnerStep_ = 0;
    spinner_.start(kSpinnerStep, true);
    refresh();
    // The rebuild waits for this delay instead of running here, so control returns to the event
    // loop and the busy button can be painted first.
    retryDelay_.start(kRetryDelay);
}

void FriendlyErrorView::afterRetryDelay() {
    if (framework::GuardedBuild *part = framework::GuardedBuild::of(this)) {
        // Either this view goes (deleted later) or failedAgain plans the next countdown.
        part->rebuild();
        // Nothing may follow the rebuild: failedAgain() may already have set up the next
        // countdown, and the lines below would work on that new state.
        return;
    }
    // Outside a GuardedBuild there is nothing to rebuild. The button becomes usable again, but no
    // new countdown starts.
    retrying_ = false;
    spinner_.stop();
    refresh();
}

void FriendlyErrorView::toggleDetails() {
    showDetails_ = !showDetails_;
    refresh();
}

void FriendlyErrorView::copyTechnical() {
    platform::Clipboard::setText(technical());
    copied_ = true;
    refresh();
}

void FriendlyErrorView::goBack() {
    framework::Navigator *nav = framework::Navigator::root();
    // Asked again at the click, since pop() needs a page to go back to.
    if (nav && nav->canPop()) nav->pop();
}

// Derives the whole display from the fields, so it can be called at any time and in any state. It
// runs on each countdown tick and each spinner step, and should stay cheap.
void FriendlyErrorView::refresh() {
    const QString title = zelto::tr("Não deu para carregar agora", "今は読み込めませんでした", "Couldn't load this right now");
    title_->setText(title);
    compactTitle_->setText(title);

    // During an attempt the countdown is 0 as well, so the hint about the connection stands beside
    // the loading button.
    if (countdown_ > 0) {
        const QString n = QString::number(countdown_);
        hint_->setText(zelto::tr(QStringLiteral("Vamos tentar de novo sozinhos em %1 s.").arg(n),
                                 QStringLiteral("%1 秒後に自動でもう一度試します。").arg(n),
                                 QStringLiteral("We'll try again automatically in %1 s.").arg(n)));
    } else {
        hint_->setText(zelto::tr("Confira a conexão e toque em Tentar de novo.",
                                 "接続を確認して「もう一度試す」を押してください。",
                                 "Check your connection and tap Try again."));
    }

    const QString label = retrying_ ? zelto::tr("Carregando…", "読み込み中…", "Loading…")
                                    : zelto::tr("Tentar de novo", "もう一度試す", "Try again");
    // The spinner colour has an alpha of 0x99, or 60 percent, and is dark where the still arrow is
    // white.
    const QIcon icon = retrying_ ? refreshIcon(QColor::fromRgba(0x991E293B), spinnerStep_) : refreshIcon(Qt::white);
    for (QPushButton *b : {button_, compactButton_}) {
        b->setText(label);
        b->setIcon(icon);
        // Disabled on both layouts during an attempt; retry() also ignores calls made then.
        b->setEnabled(!retrying_);
        b->setAccessibleName(label);
    }

    framework::Navigator *nav = framework::Navigator::root();
    back_->setText(zelto::tr("Voltar", "戻る", "Back"));
    back_->setVisible(nav && nav->canPop());
    detailsToggle_->setText(zelto::tr("Detalhes", "詳細", "Details") + (showDetails_ ? QStringLiteral(" ▴") : QStringLiteral(" ▾")));

    detailsBox_->setVisible(showDetails_);
    technicalLabel_->setText(technical());
    note_->setText(zelto::tr("A equipe já recebeu este aviso automaticamente.", "このエラーは自動でチームに送信済みです。",
                             "The team has already been notified automatically."));
    // The property remembers which icon is set, so the frequent calls do not draw it anew. The
    // null test covers the first call, when the unset property reads as false and equals copied_.
    if (copy_->property("copiedIcon").toBool() != copied_ || copy_->icon().isNull()) {
        copy_->setIcon(copyIcon(copied_));
        copy_->setProperty("copiedIcon", copied_);
    }
}

void FriendlyErrorView::chooseLayout() {
    const QSize s = size();
    // Both limits must be met: a tall but narrow area still gets the single row.
    const bool full = s.height() >= kFullMinHeight && s.width() >= kFullMinWidth;
    pages_->setCurrentWidget(full ? full_ : compact_);
    const int side = s.height() >= kLargeIllustrationMinHeight ? 96 : 72;
    // Set in the compact layout too, so the size is right as soon as the full page comes up.
    illustration_->setFixedSize(side, side);
}

void FriendlyErrorView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    chooseLayout();
}

// Builds the text in up to three lines: the error's type and short text, the first stack frame
// from the application's own code, and the version. Without such a frame the middle line is left
// out.
QString FriendlyErrorView::technicalText(const framework::CaughtError &details) {
    QStringList lines;
    lines << ErrorReport::typeName(details.error) + QStringLiteral(": ") + ErrorReport::shortText(details.error);
    // A frame of the application's own code: its libraries and the kits of the same maker.
    static const QRegularExpression own(
        QStringLiteral(R"((^|[\s/\\(:])(zelto|zelto_calls|ormail_kit|doravu_virovevi|orvane_[A-Za-z0-9_]+)(/|\\|::))"));
    static const QRegularExpression frameNumber(QStringLiteral(R"(^#\d+\s*)"));
    for (const QString &line : details.stack.split(QLatin1Char('\n'))) {
        // The name must follow a separator or the line's start and be followed by a slash, a
        // backslash or "::". So "zelto::FlowLine" and "zelto/widgets/flow_line.cpp" match, while
        // "myzelto::run" does not.
        if (!own.match(line).hasMatch()) continue;
        // Trimmed first, because the pattern for the frame number is tied to the start: "  #4
        // zelto::FlowLine::place" becomes "zelto::FlowLine::place".
        lines << line.trimmed().remove(frameNumber);
        break;
    }
    lines << QStringLiteral("ZELTO ") + appVersion + QLatin1Char('+') + appBuild + QStringLiteral(" · Windows");
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelto

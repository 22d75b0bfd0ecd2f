// The kanban by person: columns as drop targets, cards that drag their
// task id, and the rules both follow.

#include "zelto/screens/tasks/task_board_plan.h"

#include "zelto/l10n/tr.h"
#include "zelto/screens/tasks/revave_tasks_screen.h"
#include "zelto/screens/tasks/task_board_list.h"
#include "zelto/screens/tasks/task_board_views.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

using namespace detail;
using namespace detail::board_colors;

namespace {

// The two colours a card takes from its task's bucket: `color` tints the due tag, `border`
// outlines the card.
struct KanbanBucketLook {
    QColor color, border;
};

// Matches the bucket by its exact text. Anything other than "overdue" or "today", an empty bucket
// included, falls through to the slate pair, so a card can be drawn for any bucket.
KanbanBucketLook kanbanBucketLook(const QString &bucket) {
    if (bucket == u"overdue") return {QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xCA, 0xCA)};
    if (bucket == u"today") return {QColor(0xF9, 0x73, 0x16), QColor(0xFE, 0xD7, 0xAA)};
    return {QColor(0x64, 0x74, 0x8B), QColor(0xE2, 0xE8, 0xF0)};
}

// Works on its own copy of the colour, so the caller's stays opaque. `alpha` runs from 0 to 1:
// 0.08 comes out as about 20 of 255.
QColor kanbanFaded(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

QLabel *kanbanLabel(const QString &text, int px, QFont::Weight weight, const QColor &color, int maxLines = 1) {
    auto *label = new QLabel(text);
    label->setFont(kitFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    label->setWordWrap(maxLines > 1);
    // Caps the height at `maxLines` lines plus 2 pixels; text beyond that is cut off without an
    // ellipsis. With a line spacing of 15 and two lines the cap is 32.
    if (maxLines > 1) label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * maxLines + 2);
    // Presses on the text go to the card underneath, which tells a tap from a drag itself.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A small rounded label: text in `fg` on `bg`.
QLabel *kanbanTag(const QString &text, const QColor &fg, const QColor &bg, int radius, int px = 10) {
    auto *tag = new QLabel(text);
    tag->setFont(kitFont(px, QFont::Bold));
    // The background is written channel by channel because QColor::name() gives only #RRGGBB and
    // would lose the alpha of the faded tints passed in here.
    tag->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, %5); border-radius: %6px; padding: 2px 7px;")
                           .arg(fg.name())
                           .arg(bg.red())
                           .arg(bg.green())
                           .arg(bg.blue())
                           .arg(bg.alpha())
                           .arg(radius));
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tag;
}

// The card's content, shared by the card and its drag image.
void fillKanbanCard(QVBoxLayout *column, const WorkTask &t, bool secondary, const TasksBoard *board, QWidget *doneButton) {
    // `column` must already be the layout of the card widget: what is added to it then becomes a
    // child of the card and is deleted with it. `board` and `doneButton` may both be null.
    const KanbanBucketLook look = kanbanBucketLook(t.bucket());
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new ScopeBadge(t));
    top->addStretch(1);
    if (secondary) {
        auto *mark = kanbanTag(QStringLiteral("副"), QColor(0x7C, 0x3A, 0xED), kanbanFaded(QColor(0x7C, 0x3A, 0xED), 0.10), 6);
        mark->setObjectName(QStringLiteral("kanban-secondary"));
        top->addWidget(mark);
    }
    if (doneButton) {
        top->addSpacing(6);
        top->addWidget(doneButton);
    }
    column->addLayout(top);

    // The title is escaped because the label reads rich text: "A<B" must show as typed, not open a
    // tag. It is also filled in last, so a "%1" inside a title is not taken for a placeholder.
    auto *title = new QLabel(QStringLiteral("<span style='color:#94A3B8'>#%1 </span><b>%2</b>")
                                 .arg(t.id())
                                 .arg(t.title().toHtmlEscaped()));
    title->setObjectName(QStringLiteral("kanban-title"));
    title->setTextFormat(Qt::RichText);
    title->setWordWrap(true);
    title->setFont(kitFont(13));
    title->setStyleSheet(QStringLiteral("color: #0F172A; background: transparent;"));
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 3 + 2);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title);

    if (!t.description().isEmpty())
        column->addWidget(kanbanLabel(kanbanDescription(t.description()), 12, QFont::Normal, kSlate, 2));
    if (!t.sourceLabel().isEmpty()) {
        // Without a board there is no translation to ask for, so the fixed word stands in.
        const QString prefix = board ? board->l(QStringLiteral("tasks_source_label"), QStringLiteral("Origem"))
                                     : QStringLiteral("Origem");
        auto *source = kanbanLabel(prefix + QStringLiteral(": ") + t.sourceLabel(), 12, QFont::DemiBold, kAccent);
        source->setObjectName(QStringLiteral("kanban-source"));
        column->addWidget(source);
    }
    const QList<WorkPerson> &people = t.participants();
    // A single participant gets no row. With six people the row shows four avatars, " +2" and "★
    // 6"; with exactly four there is no "+" label.
    if (people.size() > 1) {
        auto *line = new QHBoxLayout;
        line->setSpacing(2);
        for (int i = 0; i < std::min<int>(4, people.size()); ++i) {
            Avatar::Fields f;
            f.url = people[i].photo;
            f.name = people[i].name;
            f.dimension = 18;
            line->addWidget(new Avatar(f));
        }
        if (people.size() > 4) line->addWidget(kanbanLabel(QStringLiteral(" +%1").arg(people.size() - 4), 11, QFont::Bold, kSlate));
        line->addSpacing(4);
        auto *count = kanbanLabel(QStringLiteral("★ %1").arg(people.size()), 11, QFont::Bold, QColor(0xB4, 0x53, 0x09));
        count->setObjectName(QStringLiteral("kanban-participants"));
        line->addWidget(count);
        line->addStretch(1);
        column->addLayout(line);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(new OutlinePill(t.priorityLabel(), t.priorityAccent(), t.prioritySurface(), true));
    bottom->addStretch(1);
    if (!t.dueLabel().isEmpty()) {
        auto *due = kanbanTag(t.dueLabel(), look.color, kanbanFaded(look.color, 0.08), 9);
        due->setObjectName(QStringLiteral("kanban-due"));
        bottom->addWidget(due);
    }
    column->addLayout(bottom);
}

} // namespace

// ---- rules

std::optional<qint64> draggedTaskId(const QMimeData *mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kTaskDragMime))) return std::nullopt;
    bool ok = false;
    // The data is text, not a binary number. Empty data, other characters or a value too large for
    // 64 bits leave `ok` false, and the drag then counts as carrying no task: "42" gives 42, "4x"
    // gives none.
    const qint64 id = QString::fromLatin1(mime->data(QString::fromLatin1(kTaskDragMime))).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

bool kanbanAccepts(bool dragAllowed, const TasksBoard &board, qint64 taskId, qint64 columnUserId) {
    if (!dragAllowed) return false;
    const std::optional<WorkTask> task = board.byId(taskId);
    // Dropping a task on its present assignee would change nothing, so that column refuses it: a
    // task assigned to 7 is refused by column 7 and taken by column 9. An id the board does not
    // know passes.
    return !task || task->assignedId() != columnUserId;
}

QList<KanbanColumn> kanbanShownColumns(const TasksBoard &board, const std::function<bool(qint64)> &shown) {
    QList<KanbanColumn> out;
    for (const KanbanColumn &c : board.kanban()) {
        // Kept in a local list so that both iterators below belong to the same container. A column
        // without items fails the test and is left out.
        const QList<KanbanItem> items = c.items();
        if (std::any_of(items.cbegin(), items.cend(), [&](const KanbanItem &i) { return shown(i.taskId); })) out.append(c);
    }
    return out;
}

QString kanbanDescription(const QString &text) {
    QString out = text;
    // The pair must go first: replaced one character at a time, "a\r\nb" would end up with two
    // blanks instead of one.
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return out;
}

// ---- column

KanbanColumnView::KanbanColumnView(RevaveTasksScreen &board, KanbanColumn column, bool dragAllowed, QWidget *parent)
    : QFrame(parent), board_(board), column_(std::move(column)), dragAllowed_(dragAllowed) {
    setObjectName(QStringLiteral("kanban-column-%1").arg(column_.userId()));
    setFixedWidth(260);
    // Without this Qt delivers none of the drag events handled below.
    setAcceptDrops(true);
    // The screen must already hold its board data when a column is built. accepts() tests for it
    // again because drags arrive later.
    const TasksBoard &data = *board.board();
    const TaskVisibility visibility = board.visibility();

    auto *layout = new QVBoxLayout(this);
    // The 3 pixels at the top keep the header clear of the coloured strip that paintEvent() draws
    // there.
    layout->setContentsMargins(0, 3, 0, 0);
    layout->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(10, 10, 10, 8);
    head->setSpacing(7);
    // Ids below 1 stand for no person, so a grey "--" disc takes the avatar's place. It has the
    // same 26 pixels, and a radius of 13 makes it round.
    if (column_.userId() >= 1) {
        Avatar::Fields f;
        f.url = column_.photo();
        f.name = column_.name();
        f.dimension = 26;
        head->addWidget(new Avatar(f));
    } else {
        auto *nobody = new QLabel(QStringLiteral("--"));
        nobody->setObjectName(QStringLiteral("kanban-nobody"));
        nobody->setAlignment(Qt::AlignCenter);
        nobody->setFixedSize(26, 26);
        nobody->setFont(kitFont(10, QFont::Bold));
        nobody->setStyleSheet(QStringLiteral("background: #E2E8F0; color: #64748B; border-radius: 13px;"));
        head->addWidget(nobody);
    }
    auto *name = new ElidedLabel(column_.name());
    name->setFont(kitFont(13, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: #0F172A; background: transparent;"));
    head->addWidget(name, 1);
    const QList<KanbanItem> items = column_.items();
    // Counts secondary entries too, and applies the same visibility filter as the cards below.
    for (const KanbanItem &i : items)
        if (visibility.shown(i.taskId)) ++shownCount_;
    auto *count = kanbanTag(QString::number(shownCount_), kSlateDark, QColor(0xE2, 0xE8, 0xF0), 9);
    count->setObjectName(QStringLiteral("kanban-count"));
    head->addWidget(count);
    layout->addLayout(head);

    // This number is the column's own and does not pass through the visibility filter used for the
    // badge above.
    if (column_.overdue() > 0) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(10, 0, 10, 8);
        auto *pill = new OutlinePill(QString::number(column_.overdue()) + QLatin1Char(' ') +
                                         board.l(QStringLiteral("tasks_overdue_count_label"), "atrasadas", "件期限切れ", "overdue"),
                                     QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xF2, 0xF2), true);
        pill->setObjectName(QStringLiteral("kanban-overdue"));
        line->addWidget(pill);
        line->addStretch(1);
        layout->addLayout(line);
    }

    // The callbacks below can outlive the screen; the guarded pointer turns null when it is
    // destroyed, and they then do nothing.
    QPointer<RevaveTasksScreen> screen(&board);
    // Set by KanbanCard::startDrag() while a drag runs. If the view is rebuilt in the middle of
    // it, the new card of that task starts out dimmed.
    const std::optional<qint64> dragging = board.dragTaskId();
    for (const KanbanItem &item : items) {
        const std::optional<WorkTask> task = data.byId(item.taskId);
        // An entry whose task the board cannot find, or which the filter hides, gets no card.
        if (!task || !visibility.shown(item.taskId)) continue;
        KanbanCard::Fields f;
        f.task = *task;
        f.secondary = item.secondary;
        // An empty optional equals no id, so nothing is dimmed when no drag is running.
        f.dragging = dragging == task->id();
        // The card keeps this pointer and uses it again in dragImage(), so the board data must
        // outlive the card.
        f.board = &data;
        // The task is captured by value, so a tap does not depend on this loop's variables or on
        // the board's list.
        f.onTap = [screen, t = *task] {
            if (screen) framework::detach(screen->open(t), QStringLiteral("open task"));
        };
        if (board.canQuickComplete(*task)) f.doneButton = board.doneButton(*task, 26);
        // Secondary entries can be tapped but not dragged: a drop changes the assignee, and a
        // secondary card does not sit in the assignee's column.
        auto *card = new KanbanCard(std::move(f), dragAllowed_ && !item.secondary);
        layout->addSpacing(0);
        auto *wrap = new QHBoxLayout;
        wrap->setContentsMargins(8, 0, 8, 8);
        wrap->addWidget(card);
        layout->addLayout(wrap);
    }
    layout->addStretch(1);

    if (data.canCreate()) {
        auto *divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
        layout->addWidget(divider);
        const qint64 userId = column_.userId();
        auto *create = new QPushButton(lucideIcon(glyph::kPlus, kAccent, 14),
                                       board.l(QStringLiteral("task_create"), "Criar tarefa", "タスク作成", "Create task"));
        create->setObjectName(QStringLiteral("kanban-create-%1").arg(userId));
        create->setCursor(Qt::PointingHandCursor);
        create->setFlat(true);
        const QFont createFont = kitFont(12, QFont::Bold);
        create->setFont(createFont);
        create->setMinimumHeight(36);
        create->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #0A58CA; border: none; %1 }").arg(fontCss(createFont)));
        // The button is the connection's context, so the connection ends with it. Only the id is
        // captured, not the column, and it tells createTask() whose column was clicked.
        QObject::connect(create, &QPushButton::clicked, create, [screen, userId] {
            if (screen) framework::detach(screen->createTask(userId), QStringLiteral("create task"));
        });
        layout->addWidget(create);
    }

    // A child of the column but in no layout: resizeEvent() places it, so it floats over the cards
    // and showing it does not shift them.
    hint_ = new QLabel(board.l(QStringLiteral("tasks_drop_assign_to"), "Soltar para atribuir a", "ドロップして割り当て:",
                               "Drop to assign to") +
                           QLatin1Char(' ') + column_.name(),
                       this);
    hint_->setObjectName(QStringLiteral("kanban-hint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setFont(kitFont(12, QFont::Bold));
    hint_->setStyleSheet(QStringLiteral("background: white; color: #1D4ED8; border: 1px solid #60A5FA; border-radius: 10px;"
                                        " padding: 8px;"));
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->hide();
}

// The order of the tests matters: the id and the board are dereferenced only after both are known
// to exist.
bool KanbanColumnView::accepts(const QMimeData *mime) const {
    const std::optional<qint64> id = draggedTaskId(mime);
    return id && board_.board() && kanbanAccepts(dragAllowed_, *board_.board(), *id, column_.userId());
}

// Keeps the hint, the flag and the painted colours in step; change the highlight only through
// here. The early return spares a repaint when nothing changes.
void KanbanColumnView::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    hint_->setVisible(on);
    if (on) hint_->raise();
    update();
}

void KanbanColumnView::dragEnterEvent(QDragEnterEvent *event) {
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setHighlighted(true);
}

void KanbanColumnView::dragMoveEvent(QDragMoveEvent *event) {
    // Asked anew at each move, since the board may have changed since the drag entered.
    if (accepts(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void KanbanColumnView::dragLeaveEvent(QDragLeaveEvent *event) {
    setHighlighted(false);
    QFrame::dragLeaveEvent(event);
}

void KanbanColumnView::dropEvent(QDropEvent *event) {
    // Cleared before anything else, also for a refused drop: Qt sends no leave event after a drop,
    // so the column would otherwise stay lit.
    setHighlighted(false);
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // accepts() has just read the id from the same data, so the optional cannot be empty here.
    const qint64 id = *draggedTaskId(event->mimeData());
    framework::detach(board_.reassign(id, column_), QStringLiteral("reassign task"));
}

void KanbanColumnView::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // The text wraps, so its height depends on the width. The hint leaves 8 pixels on each side
    // and ends 40 above the bottom: in a column 400 high a hint of 50 sits at y 310. It is never
    // lower than 36.
    const int h = hint_->heightForWidth(width() - 16);
    hint_->setGeometry(8, height() - 40 - std::max(h, 36), width() - 16, std::max(h, 36));
}

void KanbanColumnView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1-pixel outline falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, highlighted_ ? QColor(0xEF, 0xF6, 0xFF) : QColor(0xF8, 0xFA, 0xFC));
    p.setPen(QPen(highlighted_ ? QColor(0x60, 0xA5, 0xFA) : QColor(0xE2, 0xE8, 0xF0), 1));
    p.drawPath(path);
    // The 3-pixel top border in the column's colour.
    p.save();
    // Fills the whole rounded shape again but lets only the top rows through, so the strip follows
    // the rounded corners. The surrounding save and restore drop the clip afterwards.
    p.setClipRect(QRectF(0, 0, width(), 3));
    p.fillPath(path, column_.color());
    p.restore();
}

// ---- card

KanbanCard::KanbanCard(Fields fields, bool draggable, QWidget *parent)
    : QFrame(parent), task_(std::move(fields.task)), secondary_(fields.secondary), boardData_(fields.board),
      onTap_(std::move(fields.onTap)), draggable_(draggable), dragging_(fields.dragging) {
    // Must come before restyle(), whose style sheet selects the card by this name.
    setObjectName(QStringLiteral("kanban-card-%1").arg(task_.id()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 9, 10, 9);
    column->setSpacing(6);
    // Reads `task_`, not `fields.task`, which has been moved from by now. The done button is a
    // plain pointer and still valid in `fields`; adding it to the layout makes the card its owner.
    fillKanbanCard(column, task_, secondary_, boardData_, fields.doneButton);
    if (fields.doneButton) fields.doneButton->setObjectName(QStringLiteral("kanban-done-%1").arg(task_.id()));
    setCursor(draggable_ ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    restyle();
}

void KanbanCard::restyle() {
    const KanbanBucketLook look = kanbanBucketLook(task_.bucket());
    // The selector by name keeps the border and the white background off the child widgets.
    setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 10px; }")
                      .arg(objectName(), look.border.name()));
    // A widget holds one graphics effect at a time, and setting a new one deletes the old. The
    // shadow and the dimming therefore exclude each other, and each call builds a fresh effect.
    if (!dragging_) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(15, 23, 42, 20));
        setGraphicsEffect(shadow);
    } else {
        // The card stays in its place at 35 % while it is dragged.
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.35);
        setGraphicsEffect(dim);
    }
}

void KanbanCard::setDragging(bool dragging) {
    if (dragging_ == dragging) return;
    dragging_ = dragging;
    restyle();
}

QPixmap KanbanCard::dragImage() const {
    // A throwaway card built from the same task: not secondary, not dragging, no tap handler, no
    // done button. It lives only until this method returns.
    KanbanCard copy(Fields{task_, false, false, boardData_, {}, nullptr}, false);
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    // Takes off the shadow that the copy's constructor has just set through restyle().
    copy.setGraphicsEffect(nullptr);
    copy.setFixedWidth(kDragImageWidth);
    copy.adjustSize();
    // The wrapped title makes the height depend on the width. heightForWidth() gives -1 when a
    // layout has no such dependency, and the size hint then decides.
    copy.resize(kDragImageWidth, copy.heightForWidth(kDragImageWidth) > 0 ? copy.heightForWidth(kDragImageWidth)
                                                                         : copy.sizeHint().height());
    const QPixmap grabbed = copy.grab();
    QPixmap out(grabbed.size());
    // The grabbed size is in device pixels: at a ratio of 2 a card 240 wide is 480 across. Both
    // pixmaps need the same ratio, set before painting starts, or the copy would be drawn at the
    // wrong scale.
    out.setDevicePixelRatio(grabbed.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.92);
    p.drawPixmap(0, 0, grabbed);
    return out;
}

void KanbanCard::mousePressEvent(QMouseEvent *event) {
    // Other buttons get the default handling and never set `pressed_`, so they start neither a tap
    // nor a drag.
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    pressed_ = true;
    pressAt_ = event->position().toPoint();
    if (draggable_) setCursor(Qt::ClosedHandCursor);
}

void KanbanCard::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_ || !draggable_) return;
    // Small movements still count as a tap. With a start distance of 10, a move by (4, 3) adds up
    // to 7 and is ignored, while (6, 5) gives 11 and starts the drag.
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag starts, so that a release arriving later is not taken for a tap. The
    // drag gets the point of the press, not the present one, so the image hangs where it was
    // picked up.
    pressed_ = false;
    startDrag(pressAt_);
}

void KanbanCard::mouseReleaseEvent(QMouseEvent *event) {
    // `pressed_` is still set only if no drag began in between. Releasing outside the card cancels
    // the tap.
    const bool tapped = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (draggable_) setCursor(Qt::OpenHandCursor);
    if (tapped && onTap_) onTap_();
}

void KanbanCard::startDrag(QPoint at) {
    // The card is not told its screen, so it climbs the parents to find it. A card outside such a
    // screen gets null and can still be dragged.
    auto *screen = [this]() -> RevaveTasksScreen * {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *s = qobject_cast<RevaveTasksScreen *>(w)) return s;
        return nullptr;
    }();
    // A drop can make the board rebuild its views, and this card with them, while the drag runs.
    // After it only this local guarded pointer is used, no member of the card.
    QPointer<RevaveTasksScreen> board(screen);
    auto *mime = new QMimeData;
    // Decimal text, the form draggedTaskId() reads back.
    mime->setData(QString::fromLatin1(kTaskDragMime), QByteArray::number(task_.id()));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap image = dragImage();
    drag->setPixmap(image);
    // Where it was picked up, at the image's scale.
    const double scale = width() > 0 ? double(kDragImageWidth) / width() : 1.0;
    // In a card 244 wide a press at x 100 becomes 98 in the 240-wide image. The y is not scaled,
    // only held inside the image, which can be shorter than the card as it has no done button.
    drag->setHotSpot(QPoint(int(at.x() * scale), std::min(at.y(), image.height() - 1)));
    // Has to surround the drag: exec() returns only once the drag has ended, by a drop or not, and
    // the id is then cleared in either case.
    if (board) board->setDragTaskId(task_.id());
    if (runDragHook) runDragHook(*drag);
    else drag->exec(Qt::MoveAction);
    if (board) board->setDragTaskId(std::nullopt);
}

// ---- view

QWidget *buildKanbanView(RevaveTasksScreen &board) {
    const TasksBoard &data = *board.board();
    const TaskVisibility visibility = board.visibility();
    const QList<KanbanColumn> columns = kanbanShownColumns(data, [&](qint64 id) { return visibility.shown(id); });
    // The message card carries the same object name as the scroll area, so the view is found by
    // one name in both cases.
    if (columns.isEmpty()) {
        auto *inside = new QWidget;
        auto *column = new QVBoxLayout(inside);
        column->setContentsMargins(16, 40, 16, 40);
        auto *empty = new QLabel(board.l(QStringLiteral("tasks_empty"), "Nenhuma tarefa encontrada para os filtros atuais.",
                                         "条件に一致するタスクはありません。", "No tasks match the current filters."));
        empty->setObjectName(QStringLiteral("kanban-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color: #64748B;"));
        column->addWidget(empty);
        auto *card = new Card(inside);
        card->setObjectName(QStringLiteral("tasks-kanban"));
        return card;
    }
    // Both rights are needed. Without them the columns still show and cards still open on a tap,
    // but no card can be dragged and no column takes a drop.
    const bool dragAllowed = data.canEdit() && data.canKanban();
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("kanban-strip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(10);
    // Aligned to the top, so each column is as high as its own cards and not stretched to the
    // tallest one.
    for (const KanbanColumn &c : columns) row->addWidget(new KanbanColumnView(board, c, dragAllowed), 0, Qt::AlignTop);
    // Takes up the spare width, so the fixed-width columns stay together at the left.
    row->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("tasks-kanban"));
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } #kanban-strip { background: transparent; }"));
    strip->adjustSize();
    // With no vertical scroll bar the area itself must be high enough for the tallest column: a
    // strip of 500 gives a minimum of 514. The strip's size is worked out just before, once all
    // columns are in.
    scroll->setMinimumHeight(strip->sizeHint().height() + 14);
    return scroll;
}

} // namespace zelto

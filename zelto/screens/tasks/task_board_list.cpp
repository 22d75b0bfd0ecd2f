#include "zelto/screens/tasks/task_board_list.h"

#include "zelto/screens/tasks/task_board_state.h"
#include "zelto/screens/tasks/task_board_views.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

// The lines of a task's title block at a width (see makeTitleLines).
struct TaskTitleLines {
    WorkTask task;  // the record the lines were made for
    int width = 0, maxLines = 0;
    QString text;
    int prefixSize = 0;
    struct Piece {
        QString grey, ink;
        int x = 0, y = 0;
    };
    QList<Piece> pieces;
    int lines = 0;
    int height = 0;
    QString description;  // one line, elided to the width
};

using namespace detail::board_colors;
namespace paint = detail::paint;
using namespace detail::glyph;

namespace {

constexpr int kCardRowPadding = 14;

QFont rowTitleFont() { return kitFont(13, QFont::Bold); }
QFont descriptionFont() { return kitFont(12); }
int rowLineHeight(const QFont &f) { return QFontMetrics(f).height(); }

// The title block's lines: the scope badge on the first line, "#id " in grey,
// the title in bold; at most `maxLines`, the last cut with an ellipsis. The
// line breaks of a task at a width are worked out once and kept (see
// TaskRowDelegate::TitleCache), so repaints and row heights reuse them.

TaskTitleLines makeTitleLines(const WorkTask &t, int width, int maxLines) {
    const QFont font = rowTitleFont();
    const QFontMetrics fm(font);
    TaskTitleLines out;
    out.task = t;
    out.width = width;
    out.maxLines = maxLines;
    const int indent = paint::scopeBadgeSize(t).width() + 6;
    const QString prefix = QStringLiteral("#%1 ").arg(t.id());
    out.text = prefix + t.title();
    out.prefixSize = int(prefix.size());
    QTextLayout layout(out.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lh = fm.height();
    int lines = 0;
    bool cut = false;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        if (lines == maxLines) {
            cut = true;
            break;
        }
        const int x = lines == 0 ? indent : 0;
        line.setLineWidth(std::max(10, width - x));
        line.setPosition(QPointF(x, lines * lh));
        ++lines;
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int start = line.textStart();
        const bool last = i == layout.lineCount() - 1;
        QString piece = out.text.mid(start, last && cut ? -1 : line.textLength());
        if (last && cut) piece = fm.elidedText(piece, Qt::ElideRight, width - int(line.position().x()));
        TaskTitleLines::Piece drawn;
        drawn.x = int(line.position().x());
        drawn.y = int(line.position().y());
        if (start < prefix.size()) {
            drawn.grey = piece.left(prefix.size() - start);
            piece = piece.mid(drawn.grey.size());
        }
        drawn.ink = piece;
        out.pieces.append(drawn);
    }
    out.lines = std::max(1, lines);
    out.height = out.lines * lh;
    if (!t.description().isEmpty()) {
        const QFont df = descriptionFont();
        const QFontMetrics dfm(df);
        QString d = t.description();
        d.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        out.description = dfm.elidedText(d, Qt::ElideRight, width);
        out.height += 2 + dfm.height();
    }
    return out;
}

void paintTitle(QPainter &p, const QRect &box, const TaskTitleLines &title) {
    const QFont font = rowTitleFont();
    const QFontMetrics fm(font);
    const int lh = fm.height();
    paint::scopeBadge(p, QPoint(box.left(), box.top() + (lh - 18) / 2), title.task);
    p.save();
    p.setFont(font);
    for (const TaskTitleLines::Piece &piece : title.pieces) {
        int x = box.left() + piece.x;
        const int y = box.top() + piece.y;
        if (!piece.grey.isEmpty()) {
            p.setPen(kSlate);
            p.drawText(QRect(x, y, box.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, piece.grey);
            x += fm.horizontalAdvance(piece.grey);
        }
        p.setPen(kInk);
        p.drawText(QRect(x, y, box.right() - x + 1, lh), Qt::AlignLeft | Qt::AlignVCenter, piece.ink);
    }
    if (!title.task.description().isEmpty()) {
        const QFont df = descriptionFont();
        p.setFont(df);
        p.setPen(kSlate);
        p.drawText(QRect(box.left(), box.top() + title.lines * lh + 2, box.width(), rowLineHeight(df)), Qt::AlignLeft | Qt::AlignVCenter,
                   title.description);
    }
    p.restore();
}

// The due block: the due line (when there is a label) above the bucket chip.
void paintDueBlock(QPainter &p, const QRect &box, const TasksBoard *board, const WorkTask &t) {
    const BucketStyle style = bucketStyle(board, t);
    int y = box.top();
    p.save();
    if (!t.dueLabel().isEmpty()) {
        p.setFont(lucideFont(12));
        p.setPen(style.iconColor);
        p.drawText(QRect(box.left(), y, 14, 18), Qt::AlignCenter, lucideGlyph(style.overdueIcon ? kAlert : kClock));
        const QFont f = kitFont(12, QFont::DemiBold);
        p.setFont(f);
        p.setPen(kText);
        p.drawText(QRect(box.left() + 18, y, box.width() - 18, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(t.dueLabel(), Qt::ElideRight, box.width() - 18));
        y += 22;
    }
    const QFont chip = kitFont(9, QFont::Black, 0.6);
    const QString text = style.chipText.toUpper();
    const int natural = QFontMetrics(chip).horizontalAdvance(text) + int(std::ceil(text.size() * chip.letterSpacing())) + 2;
    const int w = std::min(natural + 12, box.width());
    QPainterPath path;
    path.addRoundedRect(QRectF(box.left(), y, w, 18), 5, 5);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, style.chipBg);
    p.setFont(chip);
    p.setPen(style.chipFg);
    p.drawText(QRect(box.left() + 6, y, w - 12, 18), Qt::AlignCenter | Qt::TextDontClip,
               natural <= w - 12 ? text : QFontMetrics(chip).elidedText(text, Qt::ElideRight, w - 16));
    p.restore();
}

// The priority pill above the creator line.
void paintPrioBlock(QPainter &p, const QRect &box, const WorkTask &t) {
    paint::outlinePill(p, box.topLeft(), t.priorityLabel().toUpper(), t.priorityAccent(), t.prioritySurface(), false,
                       box.width());
    const int y = box.top() + 26;
    paint::avatar(p, QRect(box.left(), y + 1, 16, 16), t.creatorName(), t.creatorName());
    p.save();
    const QFont grey = kitFont(11);
    const QString created = zelto::tr("Criado em: ", "作成: ", "Created: ");
    const int cw = QFontMetrics(grey).horizontalAdvance(created);
    p.setFont(grey);
    p.setPen(kSlate);
    p.drawText(QRect(box.left() + 22, y, cw, 18), Qt::AlignLeft | Qt::AlignVCenter, created);
    const QFont semi = kitFont(11, QFont::DemiBold);
    p.setFont(semi);
    p.setPen(kText);
    const int left = box.left() + 22 + cw;
    p.drawText(QRect(left, y, box.right() - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(semi).elidedText(t.createdLabel(), Qt::ElideRight, std::max(0, box.right() - left)));
    p.restore();
}

void paintStatusPill(QPainter &p, QPoint at, const WorkTask &t, int maxWidth) {
    paint::outlinePill(p, at, t.statusLabel().toUpper(), t.statusAccent(), t.statusSurface(), true, maxWidth);
}

// The assignee chip; returns its width.
int paintPersonChip(QPainter &p, const QRect &box, const QString &name, int size, int font) {
    const int top = box.top() + (box.height() - size) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QString text;
    QFont f;
    if (!name.isEmpty()) {
        paint::avatar(p, QRect(box.left(), top, size, size), name, name);
        text = name;
        f = kitFont(font, QFont::Bold);
        p.setPen(kInk);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE2, 0xE8, 0xF0));
        p.drawEllipse(QRect(box.left(), top, size, size));
        p.setPen(kSlate);
        p.setFont(kitFont(std::max(8, size / 3), QFont::Bold));
        p.drawText(QRect(box.left(), top, size, size), Qt::AlignCenter, QStringLiteral("--"));
        text = zelto::tr("Sem responsável", "未割当", "Unassigned");
        f = kitFont(font, QFont::DemiBold);
        p.setPen(kSlateDark);
    }
    p.setFont(f);
    const int left = box.left() + size + 6;
    const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideRight, std::max(0, box.right() - left));
    p.drawText(QRect(left, box.top(), box.right() - left + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    p.restore();
    return size + 6 + QFontMetrics(f).horizontalAdvance(shown);
}

// Colours by palette: a style sheet per label would cost its own style on every build.
void setTextColor(QWidget *w, const QColor &color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

// The blue bar before the list's title.
class AccentBar : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

void paintMenuButton(QPainter &p, const QRect &r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor(0xCB, 0xD5, 0xE1), 1));
    p.drawPath(path);
    p.setFont(lucideFont(15));
    p.setPen(kSlateDark);
    p.drawText(r, Qt::AlignCenter, lucideGlyph(kEllipsisV));
    p.restore();
}

// The done button's look: grey with another glyph for a task that completes at its source.
struct DoneLook {
    QColor fg, bg;
    char32_t glyph;
};
DoneLook doneLook(const WorkTask &t) {
    if (t.completeBlocked()) return {QColor(0x47, 0x55, 0x69), QColor(0xF8, 0xFA, 0xFC), kLock};
    return {QColor(0x05, 0x96, 0x69), QColor(0xEC, 0xFD, 0xF5), kCheck};
}

QFont doneFont() { return kitFont(12, QFont::Bold); }
QString doneText() { return zelto::tr("Concluir", "完了", "Done"); }
int labeledDoneWidth() { return 10 + 14 + 5 + QFontMetrics(doneFont()).horizontalAdvance(doneText()) + 10; }

void paintDoneButton(QPainter &p, const QRect &r, const WorkTask &t, bool labeled) {
    const DoneLook look = doneLook(t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, look.bg);
    QColor border = look.fg;
    border.setAlphaF(0.55f);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
    p.setPen(look.fg);
    if (labeled) {
        p.setFont(lucideFont(14));
        p.drawText(QRect(r.left() + 10, r.top(), 14, r.height()), Qt::AlignCenter, lucideGlyph(look.glyph));
        p.setFont(doneFont());
        p.drawText(QRect(r.left() + 29, r.top(), r.width() - 39, r.height()), Qt::AlignLeft | Qt::AlignVCenter, doneText());
    } else {
        p.setFont(lucideFont(r.height() * 0.55));
        p.drawText(r, Qt::AlignCenter, lucideGlyph(look.glyph));
    }
    p.restore();
}

} // namespace

void paintTaskDoneButton(QPainter &p, const QRect &r, const WorkTask &task, bool labeled) {
    paintDoneButton(p, r, task, labeled);
}

int paintTaskPersonChip(QPainter &p, const QRect &box, const QString &name, int size, int fontSize) {
    return paintPersonChip(p, box, name, size, fontSize);
}

void paintTaskStatusPill(QPainter &p, QPoint at, const WorkTask &task, int maxWidth) {
    paintStatusPill(p, at, task, maxWidth);
}

TaskDoneButton::TaskDoneButton(WorkTask task, int size, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), task_(std::move(task)), size_(size) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(taskDoneTooltip(task_));
    setFixedSize(size, size);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

void TaskDoneButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintTaskDoneButton(p, rect(), task_, false);
}

QString taskDoneTooltip(const WorkTask &task) {
    return task.completeBlocked() ? zelto::tr("Concluir na origem", "元の情報で完了", "Complete at the source")
                                  : zelto::tr("Concluir tarefa", "タスクを完了", "Complete task");
}

TaskTableColumns TaskTableColumns::at(const QRect &row) {
    const QRect inner = row.adjusted(kPadding, 0, -kPadding, 0);
    const int flexible = std::max(0, inner.width() - kActionsWidth);
    const int unit = flexible;  // flex 34, 16, 17, 17, 11 of 95
    int x = inner.left();
    auto take = [&](int flex, int gap) {
        const int w = unit * flex / 95;
        QRect r(x, row.top(), std::max(0, w - gap), row.height());
        x += w;
        return r;
    };
    TaskTableColumns c;
    c.task = take(34, 10);
    c.owner = take(16, 8);
    c.priority = take(17, 8);
    c.due = take(17, 0);
    c.status = take(11, 0);
    c.actions = QRect(inner.right() - kActionsWidth + 1, row.top(), kActionsWidth, row.height());
    return c;
}

TaskRowModel::TaskRowModel(QObject *parent)
    : KeyedListModel([](const WorkTask &t) { return t.id(); },
                     [](const WorkTask &t, int role) -> QVariant {
                         if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return t.title();
                         return {};
                     },
                     parent) {}

// The title lines of the tasks shown, by id; a line set is made again when
// the task's record or the width changes.
struct TaskRowDelegate::TitleCache {
    QHash<qint64, TaskTitleLines> byId;
};

TaskRowDelegate::TaskRowDelegate(QObject *parent) : QStyledItemDelegate(parent), titles_(std::make_unique<TitleCache>()) {}

TaskRowDelegate::~TaskRowDelegate() = default;

const TaskTitleLines &TaskRowDelegate::titleLines(const WorkTask &task, int width, int maxLines) const {
    auto found = titles_->byId.find(task.id());
    if (found == titles_->byId.end() || !(found->task == task) || found->width != width || found->maxLines != maxLines)
        found = titles_->byId.insert(task.id(), makeTitleLines(task, width, maxLines));
    return *found;
}

void TaskRowDelegate::forgetOthers(const QSet<qint64> &kept) {
    for (auto it = titles_->byId.begin(); it != titles_->byId.end();)
        it = kept.contains(it.key()) ? std::next(it) : titles_->byId.erase(it);
}

QRect TaskRowDelegate::menuButtonRect(const QRect &row) const {
    if (wide_) {
        const TaskTableColumns c = TaskTableColumns::at(row);
        return QRect(c.actions.right() - kMenuButton + 1, row.top() + (row.height() - kMenuButton) / 2, kMenuButton, kMenuButton);
    }
    return QRect(row.right() - kCardRowPadding - kMenuButton + 1, row.top() + 12, kMenuButton, kMenuButton);
}

QRect TaskRowDelegate::doneButtonRect(const QRect &row, const WorkTask &task) const {
    if (!quickComplete(task)) return {};
    const QRect menu = menuButtonRect(row);
    if (wide_) {
        const int w = labeledDoneWidth();
        return QRect(menu.left() - 8 - w, row.top() + (row.height() - kTableDoneButton) / 2, w, kTableDoneButton);
    }
    return QRect(menu.left() - 8 - kCardDoneButton, menu.top() + (kMenuButton - kCardDoneButton) / 2, kCardDoneButton,
                 kCardDoneButton);
}

int TaskRowDelegate::cardRowHeight(const WorkTask &task, int width) const {
    const int titleWidth = width - 2 * kCardRowPadding - kMenuButton - 8 - (quickComplete(task) ? kCardDoneButton + 8 : 0);
    const int top = std::max(titleLines(task, titleWidth, 4).height, kMenuButton);
    const int dueHeight = task.dueLabel().isEmpty() ? 18 : 40;
    return 12 + top + 10 + 24 + 10 + std::max(44, dueHeight) + 12;
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (wide_) return {option.rect.width(), kTableRowHeight};
    const auto *model = static_cast<const TaskRowModel *>(index.model());
    const int width = option.widget ? option.widget->width() : option.rect.width();
    return {width, cardRowHeight(model->at(index.row()), width)};
}

void TaskRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const TaskRowModel *>(index.model());
    const WorkTask &t = model->at(index.row());
    painter->save();
    const std::optional<QColor> tint = bucketStyle(board_, t).rowTint;
    painter->fillRect(option.rect, tint.value_or(QColor(Qt::white)));
    if (wide_) paintTableRow(*painter, option.rect, t);
    else paintCardRow(*painter, option.rect, t);
    painter->restore();
}

void TaskRowDelegate::paintCardRow(QPainter &p, const QRect &r, const WorkTask &t) const {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), kLine);
    const int left = r.left() + kCardRowPadding, width = r.width() - 2 * kCardRowPadding;
    const QRect done = doneButtonRect(r, t);
    const QRect titleBox(left, r.top() + 12, width - kMenuButton - 8 - (done.isNull() ? 0 : kCardDoneButton + 8), 0);
    const TaskTitleLines &title = titleLines(t, titleBox.width(), 4);
    paintTitle(p, titleBox, title);
    paintMenuButton(p, menuButtonRect(r));
    if (!done.isNull()) paintDoneButton(p, done, t, false);
    int y = r.top() + 12 + std::max(title.height, kMenuButton) + 10;
    const int chipWidth = paintPersonChip(p, QRect(left, y, std::min(170, width), 24), t.assignedName(), 22, 12);
    const QSize pill = paint::outlinePillSize(t.statusLabel().toUpper());
    int pillX = left + chipWidth + 10, pillY = y + 2;
    if (pillX + pill.width() > left + width) {  // wraps onto its own line
        pillX = left;
        pillY = y + 24 + 8;
        y += 8 + 24;
    }
    paintStatusPill(p, QPoint(pillX, pillY), t, width);
    y += 24 + 10;
    const int half = (width - 8) / 2;
    paintPrioBlock(p, QRect(left, y, half, 44), t);
    paintDueBlock(p, QRect(left + half + 8, y, half, 44), board_, t);
}

void TaskRowDelegate::paintTableRow(QPainter &p, const QRect &r, const WorkTask &t) const {
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kLine);
    const TaskTableColumns c = TaskTableColumns::at(r);
    const QRect inner = r.adjusted(0, 10, 0, -10);
    paintTitle(p, QRect(c.task.left(), inner.top(), c.task.width(), 0), titleLines(t, c.task.width(), 3));
    paintPersonChip(p, QRect(c.owner.left(), inner.top(), c.owner.width(), 26), t.assignedName(), 26, 13);
    paintPrioBlock(p, QRect(c.priority.left(), inner.top(), c.priority.width(), 44), t);
    paintDueBlock(p, QRect(c.due.left(), inner.top(), c.due.width(), 44), board_, t);
    paintStatusPill(p, QPoint(c.status.left(), inner.top()), t, std::max(20, c.status.width()));
    paintMenuButton(p, menuButtonRect(r));
    if (const QRect done = doneButtonRect(r, t); !done.isNull()) paintDoneButton(p, done, t, true);
}

// ---- the card

TaskListCard::TaskListCard(Actions actions, QWidget *parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("tasks-list-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inside = new QWidget;
    column_ = new QVBoxLayout(inside);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    outer->addWidget(new detail::Card(inside));

    headerLine_ = buildHeaderLine();
    column_->addWidget(headerLine_);

    tableHeader_ = new QWidget;
    tableHeader_->setObjectName(QStringLiteral("tasks-table-header"));
    tableHeader_->setFixedHeight(34);
    tableHeader_->installEventFilter(this);
    column_->addWidget(tableHeader_);

    model_ = new TaskRowModel(this);
    delegate_ = new TaskRowDelegate(this);
    rows_ = new QListView;
    rows_->setObjectName(QStringLiteral("tasks-rows"));
    rows_->setModel(model_);
    rows_->setItemDelegate(delegate_);
    rows_->setFrameShape(QFrame::NoFrame);
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->setMouseTracking(true);
    rows_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows_->viewport()->installEventFilter(this);
    rows_->viewport()->setCursor(Qt::PointingHandCursor);
    // The page scrolls; the list is as tall as its rows and paints only those on screen.
    // A new list arrives as many row signals: setTasks fits once after all of them.
    const auto fitUnlessSetting = [this] {
        if (!settingTasks_) fitHeight();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, fitUnlessSetting);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, fitUnlessSetting);
    connect(model_, &QAbstractItemModel::dataChanged, this, fitUnlessSetting);
    column_->addWidget(rows_);

    empty_ = new QLabel;
    empty_->setObjectName(QStringLiteral("tasks-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(16, 40, 16, 40);
    setTextColor(empty_, kSlate);
    column_->addWidget(empty_);
}

QWidget *TaskListCard::buildHeaderLine() {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(8);
    auto *bar = new AccentBar;
    bar->setFixedSize(4, 18);
    title_ = new QLabel;
    title_->setFont(kitFont(14, QFont::ExtraBold));
    setTextColor(title_, kInk);
    sortCaption_ = new QLabel;
    sortCaption_->setFont(kitFont(12, QFont::DemiBold));
    setTextColor(sortCaption_, kSlate);
    row->addWidget(bar);
    row->addWidget(title_);
    row->addStretch(1);
    row->addWidget(sortCaption_);
    return line;
}

void TaskListCard::setTasks(std::shared_ptr<const TasksBoard> board, QList<WorkTask> tasks, const QString &statusText, bool wide) {
    board_ = std::move(board);
    const TasksBoard *b = board_.get();
    delegate_->setBoard(b);
    delegate_->setQuickComplete(actions_.quickComplete);
    const bool formChanged = delegate_->wide() != wide;
    delegate_->setWide(wide);
    rows_->setUniformItemSizes(wide);
    title_->setText(boardLabel(b, QStringLiteral("tasks_list_section_title"), "Visualização em Lista", "リスト表示", "List view"));
    sortCaption_->setText(boardLabel(b, QStringLiteral("tasks_sort_label"), "Ordenar", "並び替え", "Sort") + QStringLiteral(": "));
    if (!select_ || statusText != statusText_) {
        if (select_) {
            select_->hide();
            select_->setParent(nullptr);
            select_->deleteLater();
        }
        select_ = new detail::SelectBox(statusText, [this] {
            if (actions_.pickStatus) actions_.pickStatus();
        }, 120);
        select_->setObjectName(QStringLiteral("tasks-status-select"));
        headerLine_->layout()->addWidget(select_);
        statusText_ = statusText;
    }
    tableHeader_->setVisible(wide);
    tableHeader_->update();
    empty_->setText(boardLabel(b, QStringLiteral("tasks_empty"), "Nenhuma tarefa encontrada para os filtros atuais.",
                               "条件に一致するタスクはありません。", "No tasks match the current filters."));
    empty_->setVisible(tasks.isEmpty());
    rows_->setVisible(!tasks.isEmpty());
    QSet<qint64> ids;
    ids.reserve(tasks.size());
    for (const WorkTask &t : std::as_const(tasks)) ids.insert(t.id());
    delegate_->forgetOthers(ids);
    settingTasks_ = true;
    model_->setItems(std::move(tasks));
    settingTasks_ = false;
    if (formChanged) rows_->doItemsLayout();
    fitHeight();
    rows_->viewport()->update();
}

void TaskListCard::fitHeight() {
    int height = 0;
    if (delegate_->wide()) {
        height = model_->count() * TaskRowDelegate::kTableRowHeight;
    } else {
        const int width = rows_->viewport()->width() > 0 ? rows_->viewport()->width() : rows_->width();
        for (int i = 0; i < model_->count(); ++i) height += delegate_->cardRowHeight(model_->at(i), width);
    }
    rows_->setFixedHeight(std::max(1, height));
}

bool TaskListCard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == tableHeader_ && event->type() == QEvent::Paint) {
        QPainter p(tableHeader_);
        const QRect r = tableHeader_->rect();
        p.fillRect(QRect(0, 0, r.width(), 1), kLine);
        p.fillRect(QRect(0, r.height() - 1, r.width(), 1), kLine);
        const TaskTableColumns c = TaskTableColumns::at(r);
        p.setFont(kitFont(11, QFont::Bold, 0.3));
        p.setPen(kSlate);
        const std::tuple<QRect, const char *, const char *, const char *, const char *> cells[] = {
            {c.task, "tasks_task_column", "Tarefa", "タスク", "Task"},
            {c.owner, "calendar_internal_responsible", "Responsável interno", "社内担当", "Owner"},
            {c.priority, "priority", "Prioridade", "優先度", "Priority"},
            {c.due, "tasks_date_column", "Prazo / Conclusão", "期限 / 完了", "Due / Done"},
            {c.status, "status", "Status", "ステータス", "Status"},
        };
        for (const auto &[box, key, pt, ja, en] : cells) {
            const QString text = boardLabel(board_.get(), QString::fromLatin1(key), pt, ja, en);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
        }
        // The actions caption fades out when it does not fit.
        const QString actions = boardLabel(board_.get(), QStringLiteral("actions"), "Ações", "操作", "Actions");
        const int w = p.fontMetrics().horizontalAdvance(actions);
        if (w <= c.actions.width()) {
            p.drawText(c.actions, Qt::AlignRight | Qt::AlignVCenter, actions);
        } else {
            QLinearGradient fade(c.actions.left(), 0, c.actions.right(), 0);
            fade.setColorAt(0, kSlate);
            fade.setColorAt(0.85, kSlate);
            fade.setColorAt(1, QColor(0x64, 0x74, 0x8B, 0));
            p.setPen(QPen(QBrush(fade), 1));
            p.drawText(c.actions, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, actions);
        }
        return true;
    }
    if (rows_ && watched == rows_->viewport()) {
        if (event->type() == QEvent::Resize && !delegate_->wide() && rows_->viewport()->width() != laidOutWidth_) {
            laidOutWidth_ = rows_->viewport()->width();
            // Card rows grow with their wrapped titles: lay out again for the new width.
            rows_->doItemsLayout();
            fitHeight();
        }
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QModelIndex index = rows_->indexAt(help->pos());
            if (!index.isValid()) return false;
            const WorkTask &task = model_->at(index.row());
            const QRect row = rows_->visualRect(index);
            if (delegate_->doneButtonRect(row, task).contains(help->pos()))
                QToolTip::showText(help->globalPos(), taskDoneTooltip(task), rows_->viewport());
            else if (delegate_->menuButtonRect(row).contains(help->pos()))
                QToolTip::showText(help->globalPos(), boardLabel(board_.get(), QStringLiteral("actions"), "Ações", "操作", "Actions"),
                                   rows_->viewport());
            else
                QToolTip::hideText();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            const QModelIndex index = rows_->indexAt(mouse->position().toPoint());
            if (!index.isValid()) return false;
            const WorkTask task = model_->at(index.row());
            const QRect row = rows_->visualRect(index);
            if (delegate_->doneButtonRect(row, task).contains(mouse->position().toPoint())) {
                if (actions_.complete) actions_.complete(task);
            } else if (delegate_->menuButtonRect(row).contains(mouse->position().toPoint())) {
                // The rows are painted, so there is no button widget to sit beside:
                // the menu opens at the press, not at a corner of the list.
                if (actions_.menu) actions_.menu(task, nullptr, rows_->viewport()->mapTo(window(), mouse->position().toPoint()));
            } else if (actions_.open) {
                actions_.open(task);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelto

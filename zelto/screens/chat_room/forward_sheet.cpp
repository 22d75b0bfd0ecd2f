/*
 * Builds the list of conversations a message can be forwarded to and returns the picked one to a
 * coroutine. showForwardSheet opens a ForwardSheet and awaits its result; a click on a row emits
 * chosen, whose handler closes the dialog with the id, and that value resumes the coroutine.
 * Typing in the search field runs setFilter, which rebuilds the rows from the controller's
 * conversations as they are at that moment. The list does not listen to the controller, so a
 * change made while the sheet is open shows up at the next rebuild.
 */
#include "zelto/screens/chat_room/forward_sheet.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {
namespace {

constexpr char32_t kForwardCloseGlyph = 0xe1b2;

// One conversation row, painted as the home lists paint it.
class ForwardRow : public QWidget {
public:
    ForwardRow(ConversationTileData tile, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), tile_(std::move(tile)), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("forward-row-") + QString::number(tile_.id));
        setFixedHeight(ForwardSheet::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent reads
        // underMouse(), which would otherwise show a stale hover state.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        ConversationTile::paintTile(&p, rect(), tile_, underMouse());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release, and only inside the row, so dragging off it before letting go cancels
        // the pick.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    ConversationTileData tile_;
    std::function<void()> onTap_;
};

} // namespace

QList<Conversation> forwardTargets(const QList<Conversation> &all, const QString &filter) {
    const QString f = filter.toLower();
    QList<Conversation> self, others;
    for (const Conversation &c : all) {
        if (!c.isParticipant) continue;
        // An empty filter skips the name test. With "te", both "Team" and "Notes" stay.
        if (!f.isEmpty() && !c.displayName().toLower().contains(f)) continue;
        (c.isSelf() ? self : others) << c;
    }
    return self + others;
}

ForwardSheet::ForwardSheet(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("forward-sheet"));
    setMinimumWidth(360);  // the dialog form is otherwise only as wide as its title
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(s(QStringLiteral("chat_forward_title")), this);
    title->setObjectName(QStringLiteral("forward-title"));
    title->setFont(kitFont(14, QFont::DemiBold));
    titleRow->addWidget(title, 1);
    // The button and search callbacks hold a guarded pointer, so a late call after the sheet is
    // gone does nothing.
    QPointer<ForwardSheet> self(this);
    auto *close = new IconBtn(kForwardCloseGlyph, [self] {
        if (self) closeDialog(self);
    }, {}, 36, 18, false, {}, this);
    close->setObjectName(QStringLiteral("forward-close"));
    titleRow->addWidget(close);
    col->addLayout(titleRow);

    auto *search = new SearchField(s(QStringLiteral("chat_forward_search")), [self](const QString &text) {
        if (self) self->setFilter(text);
    }, this);
    search->setObjectName(QStringLiteral("forward-search"));
    col->addWidget(search);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("forward-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(240);
    rows_ = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(rows_);
    col->addWidget(scroll, 1);
    // The id travels as a qint64 inside a QVariant, which showForwardSheet converts back.
    connect(this, &ForwardSheet::chosen, this, [this](qint64 id) { closeDialog(this, QVariant::fromValue(id)); });
    rebuild();
}

void ForwardSheet::setFilter(const QString &filter) {
    filter_ = filter;
    rebuild();
}

void ForwardSheet::rebuild() {
    // takeAt hands over the layout item but not its widget, so both are released here; the
    // trailing stretch has no widget.
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    ids_.clear();
    const QList<Conversation> targets = forwardTargets(ChatController::I().conversations.value(), filter_);
    for (const Conversation &c : targets) {
        // ids_ is filled in the same order as the rows, so rowIds() mirrors what is listed.
        ids_ << c.id;
        const qint64 id = c.id;
        rowsLayout_->addWidget(new ForwardRow(tileFor(c, RowMarks{}, false, false, {}, c.isSite()),
                                              [this, id] { emit chosen(id); }, rows_));
    }
    if (targets.isEmpty()) {
        auto *empty = new EmptyState(s(QStringLiteral("chat_forward_empty")), std::nullopt, nullptr, rows_);
        empty->setObjectName(QStringLiteral("forward-empty"));
        rowsLayout_->addWidget(empty);
    }
    rowsLayout_->addStretch(1);
}

QCoro::Task<std::optional<qint64>> showForwardSheet(QWidget *context) {
    if (!context) co_return std::nullopt;
    auto shown = showAdaptiveSheet(context, [] { return new ForwardSheet; }, 460);
    const QVariant picked = co_await std::move(shown);
    // Three outcomes count as no choice: an empty QVariant, a value that does not convert to a
    // number and an id of 0 or below.
    if (!picked.isValid()) co_return std::nullopt;
    bool ok = false;
    const qint64 id = picked.toLongLong(&ok);
    if (!ok || id <= 0) co_return std::nullopt;
    co_return id;
}

} // namespace zelto

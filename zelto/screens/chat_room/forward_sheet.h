#pragma once
// The sheet that picks the conversation a message is forwarded to: a title
// with a close button, a filter field and the conversations the user takes
// part in (self memos first), one conversation row each; a click closes the
// sheet with that conversation's id.
//
// Children for widget tests: "forward-sheet", "forward-close", "forward-search"
// (a SearchField), "forward-list", rows "forward-row-" + id, "forward-empty".

#include "zelto/core/models/conversation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zelto {

// The rows of the sheet: conversations of `all` with the user as a
// participant whose lower-case name contains the lower-case `filter` (any
// filter that is not empty, blanks included), self memos first, each group in
// the given order.
QList<Conversation> forwardTargets(const QList<Conversation> &all, const QString &filter);

class ForwardSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    explicit ForwardSheet(QWidget *parent = nullptr);
    void setFilter(const QString &filter);
    QString filter() const { return filter_; }
    QList<qint64> rowIds() const { return ids_; }

signals:
    void chosen(qint64 conversationId);

private:
    void rebuild();

    QString filter_;
    QList<qint64> ids_;
    QWidget *rows_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
};

// Shows the sheet over `context` (a dialog at most 460 wide on wide windows);
// the chosen conversation's id, or none when it was dismissed.
QCoro::Task<std::optional<qint64>> showForwardSheet(QWidget *context);

} // namespace zelto

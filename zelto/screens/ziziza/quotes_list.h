#pragma once
// The quotes list's rows: a model of the shown quotes (led by the table
// head in the wide form) and a delegate that paints each as a ten-column
// table row or a compact row of two or three lines. Also the texts of a
// row's margin, review badges and table cells.

#include "zelto/core/models/json_read.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

namespace zelto {

// The margin: "—" without one; with `twoLines` the rate goes under it,
// else after it in brackets ("¥14,300 (12.5%)").
QString gyQuoteMargin(const Json &row, bool twoLines);
// The review badges, "✓ 2課" or "○ 2課" then the same for 3課; none when `review` is not a map.
QStringList gyQuoteReview(const Json &row);
// A table cell's text: "—" when the row has no such key, the value (maybe empty) otherwise.
QString gyQuoteCell(const Json &row, const char *key);
// The status colour and background of a row.
QColor gyQuoteStatusColor(const Json &row);
QColor gyQuoteMarginColor(const Json &row);

struct ZizizaQuoteColumns {
    static constexpr int kBar = 3;
    static constexpr int kPad = 12;
    QRect status, number, name, client, endUser, due, amount, margin, subtotal, created;
    static ZizizaQuoteColumns at(const QRect &row);
};

class ZizizaQuotesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HeadRole = Qt::UserRole + 1 };
    explicit ZizizaQuotesModel(QObject *parent = nullptr);
    // The shown rows, led by the table head when `withHead`; `heads` are its ten texts.
    void setRows(const QList<Json> &rows, bool withHead, const QStringList &heads);
    bool hasHead() const { return withHead_; }
    const Json &row(int modelRow) const { return rows_[modelRow - (withHead_ ? 1 : 0)]; }
    const QStringList &heads() const { return heads_; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Json> rows_;
    QStringList heads_;
    bool withHead_ = false;
};

class ZizizaQuoteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 34;
    static constexpr int kWideHeight = 62;
    static constexpr int kSlimHeight = 58;
    static constexpr int kSlimThreeLines = 78;
    static constexpr int kEndRoom = 88;  // under the last row, for the floating button
    explicit ZizizaQuoteRowDelegate(QObject *parent = nullptr);
    void setWide(bool wide) { wide_ = wide; }
    bool wide() const { return wide_; }
    // The draft tag's text ("下書き" unless the page labels it).
    void setDraftLabel(const QString &label) { draft_ = label; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintHead(QPainter &p, const QRect &r, const QStringList &heads) const;
    void paintWide(QPainter &p, const QRect &r, const Json &row) const;
    void paintSlim(QPainter &p, const QRect &r, const Json &row) const;
    int paintReview(QPainter &p, QPoint at, const Json &row) const;
    int paintDraft(QPainter &p, QPoint at, const Json &row) const;
    bool wide_ = false;
    QString draft_ = QStringLiteral("下書き");
};

} // namespace zelto

#pragma once
// The cases list's rows: a model of the case rows loaded so far followed by
// the footer entry, and a delegate that paints each row as a table row
// (wide) or a slim two-line row, so only the rows on screen cost anything.
// Also the row pieces the quotes list shares: the case number and due text.

#include "zelto/core/models/json_read.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

namespace zelto {

// `case_no`, else `code`, else "#" and the id.
QString gyCaseNo(const Json &row);
// The slim row's second line: customer, end user and responsible joined with " · ".
QString gyCaseMeta(const Json &row);

// The table's columns at a row width: state 196, number 104, product 64,
// then name, customer and end user in 5:3:3 shares, due 92.
struct ZizizaCaseColumns {
    static constexpr int kBar = 3;
    static constexpr int kPad = 12;
    QRect state, number, product, name, client, endUser, due;
    static ZizizaCaseColumns at(const QRect &row);
};

class ZizizaCasesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, FooterRole };
    explicit ZizizaCasesModel(QObject *parent = nullptr);

    // The rows anew (a first page), or the rows from `first` on appended (a next page).
    void setRows(const QList<Json> &rows);
    void appendRows(const QList<Json> &rows, int first);
    // The footer: a spinner while `busy`, else `text`.
    void setFooter(const QString &text, bool busy);
    int caseCount() const { return int(rows_.size()); }
    const Json &row(int i) const { return rows_[i]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Json> rows_;
    QString footer_;
    bool busy_ = false;
};

class ZizizaCaseRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kWideHeight = 56;
    static constexpr int kSlimHeight = 58;
    static constexpr int kFooterHeight = 80;  // 40 of footer, 40 of space after it

    explicit ZizizaCaseRowDelegate(QObject *parent = nullptr);
    void setWide(bool wide) { wide_ = wide; }
    bool wide() const { return wide_; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintWide(QPainter &p, const QRect &r, const Json &row) const;
    void paintSlim(QPainter &p, const QRect &r, const Json &row) const;
    bool wide_ = false;
};

} // namespace zelto

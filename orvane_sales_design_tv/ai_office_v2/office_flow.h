#pragma once
// A layout that lays its widgets out in a row and wraps onto further rows
// when the width runs out: the panel's figure tiles and control buttons.

#include <QLayout>
#include <QList>

namespace orvane_sales_design_tv {

class V3FlowLayout : public QLayout {
public:
    explicit V3FlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~V3FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // All items in one row; narrower widths wrap (heightForWidth).
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> items_;
    int gap_;
};

} // namespace orvane_sales_design_tv

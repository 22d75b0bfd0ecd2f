#pragma once
// A layout that places its items left to right and wraps to a new row when
// the next one does not fit, `gap` apart in both directions, inside its
// contents margins. Items keep their size hints (never wider than the row).

#include <QLayout>
#include <QList>

namespace ormail_kit {

class WrapLayout : public QLayout {
public:
    explicit WrapLayout(int gap) : gap_(gap) {}
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int i) const override { return items_.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &r) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    // Lays the items out in `r` (when `apply`) and answers the height they take.
    int place(const QRect &r, bool apply) const;

    QList<QLayoutItem *> items_;
    int gap_;
};

} // namespace ormail_kit

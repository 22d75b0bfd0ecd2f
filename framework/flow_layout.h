#pragma once
// A layout whose items run left to right and wrap onto further lines,
// `spacing` pixels apart both ways, inside the contents margins; each item
// keeps its size hint, at most the line's width.

#include <QLayout>
#include <QList>

#include <algorithm>

namespace framework {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 4) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(spacing);
    }
    ~FlowLayout() override {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int i) const override { return items_.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem *item : items_) s = s.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return s + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect &r) override {
        QLayout::setGeometry(r);
        arrange(r, true);
    }

private:
    int arrange(const QRect &outer, bool apply) const {
        const QMargins m = contentsMargins();
        const QRect r = outer.marginsRemoved(m);
        int x = r.x(), y = r.y(), line = 0;
        for (QLayoutItem *item : items_) {
            // An item wider than the whole line takes the line, never more.
            QSize s = item->sizeHint();
            s.setWidth(std::max(0, std::min(s.width(), r.width())));
            if (x > r.x() && x + s.width() > r.right() + 1) {
                x = r.x();
                y += line + spacing();
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + spacing();
            line = std::max(line, s.height());
        }
        return y + line - outer.y() + m.bottom();
    }

    QList<QLayoutItem *> items_;
};

} // namespace framework

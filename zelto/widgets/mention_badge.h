#pragma once
// The mark of an unread mention: an 18-pixel blue circle with a white "@",
// announced as "You were mentioned". Object name "mention-badge".

#include <QWidget>

class QPainter;

namespace zelto {

class MentionBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 18;
    explicit MentionBadge(QWidget *parent = nullptr);
    static QString accessibleText();
    static void paint(QPainter &p, QPointF topLeft);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zelto

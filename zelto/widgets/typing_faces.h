#pragma once
// Overlapping small avatars of the first three active people, each in a
// 1-pixel outline; the first is leftmost and on top. Object name "typing-faces".
// paint() draws initials faces for the list delegate.

#include "zelto/core/chat_types.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QPainter;

namespace zelto {

class TypingFaces : public QWidget {
    Q_OBJECT
public:
    TypingFaces(const QList<Activity> &activities, int size, QColor outline, QWidget *parent = nullptr);

    void setActivities(const QList<Activity> &activities);
    int faceCount() const { return count_; }
    // (count − 1) × 0.62 × size + size + 2 wide, size + 2 high.
    static QSize sizeFor(int count, int size);
    static void paint(QPainter &p, QPointF topLeft, const QList<Activity> &activities, int size, const QColor &outline);

    QSize sizeHint() const override { return sizeFor(count_, size_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Face {
        qint64 userId = 0;
        QString name;
        QString url;
        bool operator==(const Face &) const = default;
    };
    int size_;
    QColor outline_;
    int count_ = 0;
    QList<Face> shown_;
    QList<QWidget *> faces_;
};

} // namespace zelto

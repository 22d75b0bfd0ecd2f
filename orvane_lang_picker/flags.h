#pragma once
// Small flags drawn in code: Japan, Brazil, the United States, the United
// Kingdom, the Philippines, China, Vietnam, Spain, Myanmar and Bangladesh;
// any other code gets a neutral globe.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace orvane_lang_picker {

// Draws the flag of `code` (compared in lower case) filling `box`.
void paintFlag(QPainter &painter, const QRectF &box, const QString &code);

// The flag of `code` as the views show it: `width` wide and heightFor(width)
// high with its top left at `topLeft`, rounded corners and the faint outline
// one pixel around it.
void paintFramedFlag(QPainter &painter, QPointF topLeft, double width, const QString &code);

// The check mark of the lists and menus, drawn in `box`.
void paintTick(QPainter &painter, const QRectF &box, const QColor &color, double stroke);

// A flag `width` wide and 0.72 times as high (rounded), with rounded corners
// and a faint one-pixel outline around it.
class OrvaneFlag : public QWidget {
public:
    OrvaneFlag(const QString &code, double width, QWidget *parent = nullptr);

    QString code() const { return code_; }
    void setCode(const QString &code);
    // The flag's own box (the widget adds the outline around it).
    QSize flagSize() const;
    static int heightFor(double width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString code_;
    double width_;
};

} // namespace orvane_lang_picker

#pragma once
// The small controls of the story editor and its text dialog, drawn for a
// dark background: round buttons with a glyph or a short label, colour
// swatches, and the row of the nine swatches.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

namespace zelto::detail {

// A round button: a Lucide glyph, or a text label (with `boxed`, inside a
// small bordered box). White at 18 % behind it while active; a disabled one
// draws at 30 % white and does nothing.
class EditorButton : public QAbstractButton {
    Q_OBJECT
public:
    EditorButton(char32_t glyph, const QString &tooltip, int size = 40, QWidget *parent = nullptr);
    EditorButton(const QString &label, int labelPx, int weight, bool boxed, const QString &tooltip, int size = 40,
                 QWidget *parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }
    void setGlyphPx(int px) { glyphPx_ = px; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t glyph_ = 0;
    QString label_;
    int labelPx_ = 16;
    int weight_ = 600;
    bool boxed_ = false;
    int size_;
    int glyphPx_ = 20;
    bool active_ = false;
};

// A colour circle; the chosen one has a 3 px white ring, the others a 1 px
// ring of white at `idleAlpha`.
class SwatchDot : public QAbstractButton {
    Q_OBJECT
public:
    SwatchDot(QRgb color, int diameter, bool chosen, int idleAlpha, QWidget *parent = nullptr);
    QRgb color() const { return color_; }
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb color_;
    int diameter_;
    bool chosen_;
    int idleAlpha_;
};

// The nine swatches in a centred row `gap` apart; a tap calls `onPick` with
// the colour. Named "story-swatch-" and the index.
QWidget *swatchRow(QRgb chosen, int diameter, int gap, int idleAlpha, std::function<void(QRgb)> onPick,
                   QWidget *parent = nullptr);

} // namespace zelto::detail

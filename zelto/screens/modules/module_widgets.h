#pragma once
// Small pieces the module screens share: labels in the kit's colours, the
// buttons of the record and form screens, a divider and a glyph tile.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMouseEvent;
class QPushButton;

namespace zelto::module_ui {

enum class ButtonStyle { filled, outlined, outlinedDanger, text, textDanger };

// A label of `px` pixels in `color`; wrapping and selectable when asked.
QLabel *label(const QString &text, int px, const QColor &color, bool bold = false, bool wrap = false,
              bool selectable = false);
// A Lucide glyph as a label.
QLabel *glyph(char32_t icon, int px, const QColor &color);
// A button in one of the screens' styles, optionally with a glyph before its text.
QPushButton *button(const QString &text, ButtonStyle style, std::function<void()> onClick, char32_t icon = 0);
// A thin horizontal line.
QWidget *divider();

// A row that runs `onTap` when clicked with the left button.
class TapRow : public QWidget {
public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
};

} // namespace zelto::module_ui

#pragma once
// The sticker editor's text dialog: the text of one text layer in the
// sticker's lettering as it is typed (with a live outline), its colour,
// whether it has an outline and the outline's colour. It changes no layer:
// it answers the choices (the text exactly as typed) or nothing when it is
// dismissed (a click on the dark barrier, Escape).
//
// A page of the navigator over a black barrier of 87 %: a column at most 560
// wide, 16 px from the window's edges. Enter starts a new line (at most 60
// characters); Ctrl+Enter does what Done does.
//
// Children: "sticker-text-dialog" (the page), "sticker-text-outline",
// "sticker-text-done", "sticker-text-input", the swatches
// "sticker-text-color-0".."8" and "sticker-outline-color-0".."8", and the
// label "sticker-outline-color-label".

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

struct StickerTextResult {
    QString text;
    QColor color = Qt::white;
    QColor outlineColor = Qt::black;
    bool outline = true;
    bool operator==(const StickerTextResult &) const = default;
};

// The nine colours offered for letters and outline, white first.
const QList<QColor> &stickerSwatchColors();
inline constexpr int kStickerTextMaxChars = 60;
inline constexpr int kStickerTextMaxLines = 4;

class StickerTextInput;

// The dialog's content; `done` receives the result of Done.
class StickerTextDialog : public QWidget {
    Q_OBJECT
public:
    StickerTextDialog(StickerTextResult initial, std::function<void(StickerTextResult)> done, QWidget *parent = nullptr);
    StickerTextResult current() const;
    void finish();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    QWidget *swatches(bool outline);

    QColor color_;
    QColor outlineColor_;
    bool outline_;
    std::function<void(StickerTextResult)> done_;
    StickerTextInput *input_ = nullptr;
    QPushButton *outlineChip_ = nullptr;
    QLabel *outlineLabel_ = nullptr;
    QWidget *outlineRow_ = nullptr;
    QList<QPushButton *> colorDots_, outlineDots_;
};

// Shows the dialog with `initial`; the choices after Done, none when dismissed.
QCoro::Task<std::optional<StickerTextResult>> showStickerTextDialog(QWidget *context, StickerTextResult initial);

} // namespace zelto

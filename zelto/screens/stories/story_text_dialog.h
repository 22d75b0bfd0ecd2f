#pragma once
// The story editor's text entry: the text large and centred as it will look
// on the picture, the nine colours and a switch that puts the text on a
// filled box, over the editor dimmed to 75 % black. "Done" answers what was
// typed, exactly; Escape or a click on the dimmed area answers nothing.
//
// Children for tests: "story-overlay-text", "story-text-done",
// "story-text-background", "story-swatch-0".."story-swatch-8".

#include "zelto/screens/stories/story_edit_model.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QTextEdit;

namespace zelto::detail {

class TextEntryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 300;
    static constexpr int kMaxLines = 5;

    explicit TextEntryDialog(TextResult initial, QWidget *parent = nullptr);
    TextResult result() const;
    QTextEdit *field() const { return field_; }
    QRgb textColor() const;
    // The page it covers, drawn under the dimming.
    void setBelow(QPixmap below) { below_ = std::move(below); }

signals:
    void done();
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    void rebuildSwatches();

    QWidget *column_ = nullptr;
    QTextEdit *field_ = nullptr;
    QWidget *swatches_ = nullptr;
    class BackgroundSwitch;
    BackgroundSwitch *switch_ = nullptr;
    QRgb color_;
    bool bg_;
    QPixmap below_;
};

// Shows the dialog over the page of `context` and answers the result, or
// none when it was dismissed or the page went meanwhile.
QCoro::Task<std::optional<TextResult>> showTextEntryDialog(QWidget *context, TextResult initial);

} // namespace zelto::detail

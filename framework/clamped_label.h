#pragma once
// A label of plain text wrapped at its width onto at most `maxLines` lines,
// the last one cut with an ellipsis when the text goes on. text() stays the
// whole text; the label asks for the height of the lines it shows.

#include <QLabel>
#include <QStringList>

namespace framework {

class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClampedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);
    int maxLines() const { return maxLines_; }
    // The lines as drawn when the label is `width` wide (its own width when negative).
    QStringList shownLines(int width = -1) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int maxLines_;
};

} // namespace framework

#pragma once
// A text edit whose hint stands where its centred text will: Qt draws a
// placeholder at the top left in the widget's font (which the app's sheet
// sets for every field), not in the document's own font and alignment.

#include <QTextEdit>

namespace zelto {

class CentredHintTextEdit : public QTextEdit {
public:
    explicit CentredHintTextEdit(QWidget *parent = nullptr);

    // Drawn in the document's default font and the palette's placeholder colour.
    void setHint(const QString &hint);
    QString hint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString hint_;
};

} // namespace zelto

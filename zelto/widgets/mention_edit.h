#pragma once
// The composer's text field: a plain-text QTextEdit whose text, caret and
// mentions are kept by a MentionEditingController. Every edit of the user
// goes through the controller (which may take a whole mention away on
// backspace); every value the controller settles on is shown, with the
// mentions highlighted. The input method's preedit text is drawn by Qt
// itself and enters the value once committed; the field keeps its range
// while it is composed. Pasted or dropped files never become their paths as
// text: they go to `onFiles`.

#include "zelto/widgets/mention_edit_controller.h"

#include <QTextEdit>

#include <functional>

class QMenu;

namespace zelto {

class MentionEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit MentionEdit(QWidget *parent = nullptr);
    ~MentionEdit() override;

    MentionEditingController &controller() { return controller_; }

    // Sees every key press first; true: handled, the field does nothing.
    std::function<bool(QKeyEvent *)> keyHandler;
    // Builds the context menu (the field's own when empty).
    std::function<QMenu *(QTextEdit *field)> contextMenu;
    // Local files pasted or dropped into the field.
    std::function<void(const QStringList &paths)> onFiles;

    // The input method's preedit range in the text, -1 where there is none.
    int composingStart() const { return composingStart_; }
    int composingEnd() const { return composingEnd_; }
    bool composing() const { return composingStart_ >= 0 && composingEnd_ >= 0 && composingStart_ != composingEnd_; }

    // Height for `lines` lines of text, with the document's margins.
    int heightForLines(int lines) const;

    // The hint shown while the field is empty: on its first line, cut with an
    // ellipsis when it is longer (the empty field is one line high, and the
    // text edit's own hint would wrap onto lines it does not show).
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return hint_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    class Highlighter;

    void takeUserEdit();
    void display(const TextEditingValue &value);
    TextEditingValue fieldValue() const;

    MentionEditingController controller_;
    QString hint_;
    Highlighter *highlighter_ = nullptr;
    bool syncing_ = false;
    int composingStart_ = -1;
    int composingEnd_ = -1;
};

} // namespace zelto

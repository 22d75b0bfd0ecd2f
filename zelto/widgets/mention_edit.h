#pragma once
// The composer's text field: a plain-text QTextEdit whose text, caret and
// mentions are kept by a MentionEditingController. Every edit of the user
// goes through the controller (which may take a whole mention away on
// backspace); every value the controller settles on is shown, with the
// mentions highlighted. The input method's preedit text is drawn by Qt
// itself and enters the value once committed.

#include "zelto/widgets/mention_edit_controller.h"

#include <QTextEdit>

namespace zelto {

class MentionEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit MentionEdit(QWidget *parent = nullptr);
    ~MentionEdit() override;

    MentionEditingController &controller() { return controller_; }

private:
    class Highlighter;

    void takeUserEdit();
    void display(const TextEditingValue &value);
    TextEditingValue fieldValue() const;

    MentionEditingController controller_;
    Highlighter *highlighter_ = nullptr;
    bool syncing_ = false;
};

} // namespace zelto

#pragma once
// The composer's body field: a QTextEdit over a RichBodyController. Every
// change of the field's text goes to the controller as the text before and
// after (so the per-character styles follow by the common prefix and suffix,
// whatever Qt reports about the change), and the controller's styles and
// links are shown as character formats, on the changed part only while
// typing. The input method's pre-edit text is not part of the document until
// it is committed, so nothing styles it halfway. Pasted text comes in plain.

#include "ormail_kit/src/core/rich_body.h"

#include <QTextEdit>

namespace ormail_kit {

class RichBodyEditor : public QTextEdit {
    Q_OBJECT
public:
    // `controller` is not owned and must outlive the editor.
    explicit RichBodyEditor(RichBodyController *controller, QWidget *parent = nullptr);

    RichBodyController *controller() const { return controller_; }
    // The document's text with line feeds between paragraphs (what the controller holds).
    QString documentText() const;

private:
    void onContentsChange(int position, int removed, int added);
    void onContentsChanged();
    void onCursorChanged();
    void onControllerChanged();
    void render(int start, int end);
    QTextCharFormat formatOf(int flags, const QString &link) const;

    RichBodyController *controller_;
    QString docText_;         // the document's text as the controller reads it, kept up to date by each change
    RichRange qtChange_;      // what the document says the last edit touched
    bool textPending_ = false;  // the document changed, contentsChanged has not come yet
    bool feeding_ = false;    // the editor is telling the controller
    bool rendering_ = false;  // the editor is applying formats or replacing its text
    int reports_ = 0;         // contentsChange reports since the last contentsChanged
    struct {
        int position = 0;
        int removed = 0;
        int added = 0;
    } hint_;                  // the first report, handed to the controller when it is the only one
};

} // namespace ormail_kit

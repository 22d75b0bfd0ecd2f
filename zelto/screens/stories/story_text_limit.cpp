/*
 * Caps a field by taking changes back, not by filtering keys: the last accepted text and its caret
 * are kept in one record that both handlers share, and a change that goes too far restores them.
 */
#include "zelto/screens/stories/story_text_limit.h"

#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace zelto {

// "a" followed by a flag has boundaries at 1 and 5, then -1, so it counts 2 although its size is
// 5. An empty text gives 0.
int storyGraphemeCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

void limitStoryText(QTextEdit *edit, std::function<int()> max) {
    struct Last {
        QString text;
        int caret = 0;
    };
    auto last = std::make_shared<Last>(Last{edit->toPlainText(), edit->textCursor().position()});
    QObject::connect(edit, &QTextEdit::textChanged, edit, [edit, max, last] {
        const QString now = edit->toPlainText();
        if (now == last->text) return;
        if (storyGraphemeCount(now) > max()) {
            // Unblocked, setPlainText would run the caret handler below, which would overwrite
            // last->caret before it is read.
            const QSignalBlocker quiet(edit);
            edit->setPlainText(last->text);
            QTextCursor c = edit->textCursor();
            c.setPosition(std::min<int>(last->caret, int(last->text.size())));
            edit->setTextCursor(c);
            return;
        }
        last->text = now;
        last->caret = edit->textCursor().position();
    });
    // While a change is still unjudged the texts differ, so its caret is not recorded.
    QObject::connect(edit, &QTextEdit::cursorPositionChanged, edit, [edit, last] {
        if (edit->toPlainText() == last->text) last->caret = edit->textCursor().position();
    });
}

} // namespace zelto

#pragma once
// A story's text as the viewer lays it over the story, with the toggle that
// asks the server for a translation into the app language and flips between
// it and the original. Made afresh for every story and language.

#include "zelto/api/story_records.h"
#include "zelto/screens/stories/story_style.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

// The caption's five labels in the language of `code` ("en" for others).
struct StoryCaptionLabels {
    QString translate, showOriginal, showTranslation, busy, failure;
    static StoryCaptionLabels of(const QString &code);
};

class StoryCaption : public QWidget {
    Q_OBJECT
public:
    StoryCaption(StoryItemPtr story, bool mine, StoryTextStyle style, std::function<void(bool)> onBusy,
                 QWidget *parent = nullptr);

    // Whether the toggle is offered for `story` in the app language `code`.
    static bool offersToggle(const StoryItem &story, bool mine, const QString &code, bool fetched);
    // "pt_BR" -> "pt", "JP" -> "ja".
    static QString languageOf(const QString &code);

    QString shownText() const;
    bool busy() const { return busy_; }
    bool failed() const { return failed_; }

private:
    void rebuild();
    void toggle();

    StoryItemPtr story_;
    bool mine_;
    StoryTextStyle style_;
    std::function<void(bool)> onBusy_;
    std::optional<QString> translation_;
    bool showOriginal_ = false;
    bool busy_ = false;
    bool failed_ = false;
    QLabel *text_ = nullptr;
    QPushButton *toggle_ = nullptr;
    QLabel *error_ = nullptr;
    QWidget *box_ = nullptr;
};

} // namespace zelto

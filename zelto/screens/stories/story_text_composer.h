#pragma once
// Writing a text story (a status): white text on one of the story gradients
// in one of the story fonts, sized by its length, posted to the current
// audience through the upload queue. Also the round send button that the
// story editor uses too.
//
// Children for tests: "story-text", "story-text-font", "story-text-bg",
// "story-text-emoji", "story-text-close", "story-text-counter",
// "story-privacy", "story-post" (with "story-post-count").

#include "framework/tween.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTextEdit;

namespace zelto {

class StorySendButton : public QAbstractButton {
    Q_OBJECT
public:
    StorySendButton(std::function<void()> action, int count, QWidget *parent = nullptr);
    int count() const { return count_; }
    void setCount(int count);
    QSize sizeHint() const override { return {64, 62}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int count_;
};

class StoryTextComposerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kBackgroundAnimation{250};
    static constexpr int kMaxFieldWidth = 680;

    explicit StoryTextComposerScreen(QWidget *parent = nullptr);

    const QString &background() const { return bg_; }
    const QString &fontName() const { return font_; }
    QTextEdit *field() const { return field_; }
    // The length in user-perceived characters, the size asked for the text,
    // and whether the counter shows.
    int length() const;
    static double textSizeFor(int length);
    bool counterShown() const;

    static QString nextBackground(const QString &bg);
    static QString nextFont(const QString &font);
    static const QStringList &fonts();

    void cycleBackground();
    void cycleFont();
    // Queues the story and closes; a blank text is refused with a toast.
    void send();
    void closeScreen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    QCoro::Task<void> emojiTask();

    QString bg_ = QStringLiteral("ocean");
    QString previousBg_ = QStringLiteral("ocean");
    QString font_ = QStringLiteral("sans");
    QTextEdit *field_ = nullptr;
    QLabel *counter_ = nullptr;
    QAbstractButton *fontButton_ = nullptr;
    framework::Tween fade_;
    double blend_ = 1;
    bool focusedOnce_ = false;
};

// Pushes the composer as the page "story_text" and finishes when it closes.
QCoro::Task<void> openStoryTextComposer(QWidget *context);

} // namespace zelto

#pragma once
// The story emoji picker: a sheet with an emoji page and a sticker page fed
// by the shared media catalogue, answering what was picked.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace zelto {

struct StoryEmojiPick {
    QString emoji;  // an emoji pick: the emoji, empty url
    QString url;    // a sticker pick: the sticker's address, empty emoji
};

// The 36 emoji offered when the catalogue has none.
const QStringList &storyBuiltInEmoji();

// The sheet's content; closes its sheet with the pick (a QVariantMap of
// "emoji" and "url").
class StoryEmojiPicker : public QWidget {
    Q_OBJECT
public:
    explicit StoryEmojiPicker(QString kind, QWidget *parent = nullptr);
    const QString &kind() const { return kind_; }
    void setKind(const QString &kind);

private:
    void rebuild();
    void pick(const StoryEmojiPick &pick);

    QString kind_;
    QWidget *chips_ = nullptr;
    QWidget *body_ = nullptr;
};

// Opens the picker on `kind` ("emoji" or "sticker"); none when dismissed.
QCoro::Task<std::optional<StoryEmojiPick>> showStoryEmojiPicker(QWidget *context, QString kind = QStringLiteral("emoji"));

} // namespace zelto

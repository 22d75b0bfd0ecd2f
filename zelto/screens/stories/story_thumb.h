#pragma once
// The small picture of a story inside a ring: a text story's gradient with
// the start of its text, the local photo of an upload, the inline thumbnail,
// the cached media file, or, failing all, the author's avatar on dark slate.

#include "zelto/api/story_records.h"

#include <QImage>
#include <QWidget>

namespace zelto {

// The first `count` user-perceived characters of `text`.
QString storyGraphemes(const QString &text, int count);

class StoryThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 120;
    static constexpr QRgb kFallback = 0xFF1E293B;

    StoryThumb(StoryItemPtr story, QString name, QString avatarUrl, qint64 userId, QWidget *parent = nullptr);

    // The picture the thumbnail covers its area with (a null image for a
    // text story or when only the fallback is left).
    static QImage pictureOf(const StoryItem &story);
    bool showsFallback() const { return fallback_ != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StoryItemPtr story_;
    QImage picture_;
    QWidget *fallback_ = nullptr;
    QString name_, avatarUrl_;
    qint64 userId_;
};

} // namespace zelto

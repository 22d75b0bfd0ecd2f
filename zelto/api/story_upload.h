#pragma once
// What the editors hand to the upload queue, and the photo codec they use:
// a StoryDraft per story to send, decodeFile for a picked photo and encode
// for the edited one (a JPEG under the size cap and a tiny thumbnail, both
// made in a background worker).

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace zelto {

struct StoryDraft {
    QString kind;      // "text", "image" or "video"
    QString file;      // the media file to upload; empty for text stories
    QString fileName;  // the name sent with the upload
    QString text;      // story text or caption
    QString bg;        // background of a text story
    QString font;      // font of a text story
    QString thumb;     // "data:image/jpeg;base64,..." or empty
    bool hd = false;
    std::optional<qint64> durationMs;
    // Runs just before the upload and gives the draft really uploaded (an
    // edited photo's export). It owns what the export needs, so the draft
    // keeps it until it has succeeded or the item is discarded.
    std::function<QCoro::Task<StoryDraft>()> prepare;
    bool useLocalPreview = false;  // show `file` as the pending story's media
};

struct PreparedImage {
    QString file;   // the JPEG written to the temporary folder
    QString thumb;  // data address, or empty when it came out too large
};

class StoryImageTools {
public:
    StoryImageTools() = delete;

    static constexpr int kMaxDecodeSide = 2048;
    static constexpr int kThumbWidth = 48;

    // The first frame of the picture, its longer side at most 2048 px; none
    // when the file cannot be read as a picture.
    static QCoro::Task<std::optional<QImage>> decodeFile(QString path);
    // The picture as a JPEG file in the temporary folder with its thumbnail;
    // none on any failure. The encoding runs off the UI thread.
    static QCoro::Task<std::optional<PreparedImage>> encode(QImage image, bool hd);

    struct EncodeArgs {
        QByteArray rgba;  // 4 bytes a pixel: red, green, blue, alpha
        int width = 0;
        int height = 0;
        int quality = 70;  // starting JPEG quality
        int maxKb = 240;   // cap in units of 1024 bytes
    };
    struct EncodeOut {
        QByteArray jpeg;
        QString thumb;
    };
    // The worker's job: flattens onto black, steps the quality down from
    // `quality` by 10 while above the cap and above 45, makes the thumbnail.
    // Touches nothing but its arguments.
    static EncodeOut encodeJob(const EncodeArgs &args);
    // The same steps for a picture that is opaque already (RGB32).
    static EncodeOut encodeFlat(const QImage &flat, int quality, int maxKb);
    // The decode size of a picture of that size (longer side at most 2048).
    static QSize decodeSize(QSize original);
};

} // namespace zelto

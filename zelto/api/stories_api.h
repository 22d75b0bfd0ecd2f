#pragma once
// The chat actions of one story, as the viewer and the caption use them.
// Each gives the reply map of Api::chat (or the value named) and lets
// ApiException through: the calling screen decides what the user sees.

#include "zelto/core/api_transport.h"
#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace zelto {

class StoriesApi {
public:
    StoriesApi() = delete;

    // reply, viewers, report and remove throw an answer holding "ok": false
    // as an ApiException with the server's words.
    // "story_reply": a text answer to the story's author.
    static QCoro::Task<Json> reply(qint64 storyId, QString text);
    // "story_viewers": the viewer entries that are maps, in order.
    static QCoro::Task<QList<Json>> viewers(qint64 storyId);
    // "story_report": reports the story with a reason.
    static QCoro::Task<Json> report(qint64 storyId, QString reason);
    // "story_delete": deletes my story on the server.
    static QCoro::Task<Json> remove(qint64 storyId);
    // "story_translate": the story's text in the `target` language.
    static QCoro::Task<Json> translate(qint64 storyId, QString target);
    // "story_prefs_save" of the push switch: the server's answer, also kept
    // as the store's push setting (without telling its listeners).
    static QCoro::Task<bool> savePush(bool enabled);
    // The multipart "story_create" of a new story; the reply map. `progress`
    // gets the bytes sent and the total; `cancel` aborts the upload.
    struct CreateArgs {
        QString audience;
        QList<qint64> audienceIds;
        QString bg;
        std::optional<qint64> durationMs;
        QString file;  // empty: no file part
        QString fileName;
        QString font;
        bool hd = false;
        QString text;
        QString thumb;
    };
    static QCoro::Task<Json> create(CreateArgs args, ProgressFn progress = {}, CancelHandle cancel = {});
    // "story_status": the stories of those ids as the server has them now.
    static QCoro::Task<Json> status(QList<qint64> ids);
    // "story_view": I have seen the story.
    static QCoro::Task<Json> view(qint64 storyId);
    // "story_prefs_save" of the audience: the mode and the ids joined with
    // commas (none for "all").
    static QCoro::Task<Json> saveAudience(QString audience, QList<qint64> ids);
};

} // namespace zelto

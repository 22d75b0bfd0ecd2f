// The upload queue of StoriesStore: pending stories, one upload at a time,
// the status polling of my stories the server still prepares, and the file
// that keeps unsent stories across a quit.

#include "zelto/api/stories_store.h"

#include "zelto/api/stories_api.h"
#include "zelto/core/api.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcStoryQueue, "zelto-story-queue")

namespace zelto {

namespace {

// Local time to the microsecond, without a zone: 2026-01-15T10:00:00.000000
QString storyStamp(std::int64_t micros) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    // Yields a value from 0 to 999999, so the field keeps six digits.
    const std::int64_t fraction = ((micros % 1000000) + 1000000) % 1000000;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

// Compares the pointers and not the ids, because unsent stories all carry id 0.
bool inQueue(const QList<StoryItemPtr> &queue, const StoryItemPtr &item) {
    return std::any_of(queue.begin(), queue.end(), [&item](const StoryItemPtr &q) { return q == item; });
}

// Empty for none, a missing key and the text "null".
QString thumbOf(const Json &story) { return asStr(json_fields::at(story, "thumb")); }

// Stores the path of the media, not its bytes, and leaves out `prepare`, which is code and cannot
// be written to a file. saveQueue() therefore skips drafts that still have one.
Json draftJson(const StoryDraft &d) {
    Json j{{"kind", utf8(d.kind)}, {"file", utf8(d.file)},  {"file_name", utf8(d.fileName)}, {"text", utf8(d.text)},
           {"bg", utf8(d.bg)},     {"font", utf8(d.font)},  {"thumb", utf8(d.thumb)},        {"hd", d.hd},
           {"use_local_preview", d.useLocalPreview}};
    if (d.durationMs) j["duration_ms"] = *d.durationMs;
    return j;
}

StoryDraft draftFromJson(const Json &j) {
    const auto text = [&j](std::string_view key) { return asStr(json_fields::at(j, key)); };
    StoryDraft d;
    d.kind = text("kind");
    d.file = text("file");
    d.fileName = text("file_name");
    d.text = text("text");
    d.bg = text("bg");
    d.font = text("font");
    d.thumb = text("thumb");
    d.hd = asBool(json_fields::at(j, "hd"));
    d.useLocalPreview = asBool(json_fields::at(j, "use_local_preview"));
    const Json &duration = json_fields::at(j, "duration_ms");
    // An absent duration stays unset and does not turn into 0.
    if (!duration.is_null()) d.durationMs = asInt(duration);
    return d;
}

QString unreadableFileText() {
    return zelto::tr("Não deu para ler o arquivo.", "ファイルを読み込めませんでした。", "Could not read the file.");
}

} // namespace

void StoriesStore::enqueue(QList<StoryDraft> drafts) {
    if (drafts.isEmpty()) return;
    // Must come first: it makes the signed-in user the owner of the queue, without which
    // saveQueue() writes nothing, and it puts the stories left from an earlier run ahead of the
    // new ones.
    restoreQueue();
    // One time for the whole batch; the stories expire 24 hours after it.
    const std::int64_t micros = framework::Clock::I().wallMicros();
    const std::int64_t day = std::int64_t(24) * 3600 * 1000000;
    for (StoryDraft &draft : drafts) {
        Json map{{"id", 0},
                 {"user_id", Session::I().userId()},
                 {"kind", utf8(draft.kind)},
                 {"text", utf8(draft.text)},
                 {"bg", utf8(draft.bg)},
                 {"font", utf8(draft.font)},
                 {"thumb", utf8(draft.thumb)},
                 {"status", "sending"},
                 {"mine", true},
                 {"audience", utf8(audience)},
                 {"audience_count", audienceIds.size()},
                 {"created_at", utf8(storyStamp(micros))},
                 {"expires_at", utf8(storyStamp(micros + day))},
                 {"duration_ms", draft.durationMs ? Json(*draft.durationMs) : Json(nullptr)}};
        auto item = std::make_shared<StoryItem>(std::move(map));
        item->seen = true;
        // Tells unsent stories apart while they share id 0: the first is "l1", the next "l2".
        item->localKey = QStringLiteral("l") + QString::number(++localSeq_);
        // Has to read the file path before the draft is moved away below.
        if (draft.useLocalPreview && !draft.file.isEmpty()) item->localPath = draft.file;
        item->draft = std::make_shared<StoryDraft>(std::move(draft));
        queue_ << item;
    }
    saveQueue();
    notify();
    framework::detach(pump(), QStringLiteral("story upload"));
}

// Works at any stage. A running upload is asked to cancel, and leaving the queue is what tells
// upload() and pump() that the story is no longer wanted, so it is not counted as a failure in the
// closing message.
void StoriesStore::discard(const StoryItemPtr &item) {
    if (!item) return;
    if (item == uploading_ && uploadCancel_) uploadCancel_->cancel();
    queue_.removeIf([&item](const StoryItemPtr &q) { return q == item; });
    awaitingAudience_.removeIf([&item](const StoryItemPtr &q) { return q == item; });
    item->draft.reset();  // what the editor handed over goes with it
    saveQueue();
    notify();
}

void StoriesStore::retry(const StoryItemPtr &item) {
    // A story that was discarded or has not failed is left alone, so a second tap does nothing.
    if (!item || !item->failed || !inQueue(queue_, item)) return;
    item->failed = false;
    item->error.clear();
    item->progress = 0;
    saveQueue();
    notify();
    // When a run is already going this returns at once, and that run finds the story on its next
    // search of the queue.
    framework::detach(pump(), QStringLiteral("story upload"));
}

// Uploads the queued stories one after another. `pumping_` keeps a second run out, and the
// generation copied at the start shows after each wait whether the queue was reset meanwhile. In
// that case the run leaves without touching `pumping_`, which may by then belong to a newer run.
QCoro::Task<void> StoriesStore::pump() {
    if (pumping_) co_return;
    pumping_ = true;
    const int generation = generation_;
    int sent = 0;
    int failed = 0;
    for (;;) {
        // The search starts from the front each time, because stories can be added, retried or
        // discarded during an upload. The item is copied out of the list since the iterator would
        // not survive such a change.
        const auto next = std::find_if(queue_.begin(), queue_.end(), [this](const StoryItemPtr &q) { return mayUpload(q); });
        if (next == queue_.end()) break;
        const StoryItemPtr item = *next;
        auto uploading = upload(item, generation);
        const bool ok = co_await std::move(uploading);
        // A sign-out meanwhile ended this run; a new one may be under way.
        if (generation != generation_) co_return;
        // A story discarded during its upload counts neither as sent nor as failed.
        if (inQueue(queue_, item)) (ok ? sent : failed) += 1;
        saveQueue();
        notify();
    }
    // Cleared before the refresh, so that a story added while the feed loads can start its own
    // run.
    pumping_ = false;

    // With three stories of which one failed, the message speaks of a part not sent; with none
    // sent and one failed, of the failure. If all were discarded there is no message.
    if (sent > 0) {
        framework::ToastHost::toast(failed == 0 ? zelto::tr("Atualização de status compartilhada.", "ストーリーを共有しました。",
                                                            "Status update shared.")
                                                : zelto::tr("Parte das atualizações não foi enviada. Abra \"Meu status\" para tentar de novo.",
                                                            "一部のストーリーを送信できませんでした。「マイストーリー」から再送できます。",
                                                            "Some updates were not sent. Open \"My status\" to try again."));
        co_await refresh();
        if (generation != generation_) co_return;
        ensurePolling();
    } else if (failed > 0) {
        framework::ToastHost::toast(zelto::tr("Não deu para enviar o status. Abra \"Meu status\" para tentar de novo.",
                                              "ストーリーを送信できませんでした。「マイストーリー」から再送できます。",
                                              "Could not send the status. Open \"My status\" to try again."));
    }
}

// Restored stories are held back until onAudienceKnown(), even when the user retries them, because
// upload() sends the store's current audience.
bool StoriesStore::mayUpload(const StoryItemPtr &item) const {
    return item->sending() && !inQueue(awaitingAudience_, item);
}

// Sends one story: runs the pending export, checks the file, uploads it and takes over the
// server's record. False means either a failure, noted in the item, or a story dropped on the way;
// pump() tells them apart by the queue and the generation.
QCoro::Task<bool> StoriesStore::upload(StoryItemPtr item, int generation) {
    QString error;
    try {
        if (!item->draft) throw unreadableFileText();
        // A copy, because discard() may reset the item's draft during a wait. It also keeps the
        // `prepare` callable alive while its coroutine runs.
        StoryDraft draft = *item->draft;
        if (draft.prepare) {
            auto preparing = draft.prepare();
            StoryDraft prepared = co_await std::move(preparing);
            // An export can take long; its result is dropped if the queue was reset or the story
            // discarded meanwhile.
            if (generation != generation_ || !inQueue(queue_, item)) co_return false;
            // The export is done: a retry sends the same file again.
            prepared.prepare = nullptr;
            draft = prepared;
            item->draft = std::make_shared<StoryDraft>(std::move(prepared));
            if (!draft.file.isEmpty()) item->localPath = draft.file;
            if (!draft.thumb.isEmpty()) {
                Json map = item->story();
                map["thumb"] = utf8(draft.thumb);
                item->setStory(std::move(map));
            }
            // With `prepare` cleared the story can be saved for the first time, so from here on it
            // survives a quit.
            saveQueue();
            notify();
        }
        // No file is valid, as for a text story, but a named file must exist and have content.
        if (!draft.file.isEmpty()) {
            const QFileInfo info(draft.file);
            if (!info.isFile() || info.size() <= 0) throw unreadableFileText();
        }

        StoriesApi::CreateArgs args;
        args.audience = audience;
        args.audienceIds = audienceIds;
        args.bg = draft.bg;
        args.durationMs = draft.durationMs;
        args.file = draft.file;
        args.fileName = draft.fileName;
        args.font = draft.font;
        args.hd = draft.hd;
        args.text = draft.text;
        args.thumb = draft.thumb;
        // Shared, because the callback outlives this statement and has to remember the time
        // between calls.
        auto lastNotice = std::make_shared<framework::TimePoint>(framework::Clock::I().now());
        auto progress = [this, item, generation, lastNotice](qint64 sentBytes, qint64 total) {
            // An unknown total would divide by zero, and reports from before a reset must not
            // reach the view. 250 of 1000 bytes give a progress of 0.25.
            if (total <= 0 || generation != generation_) return;
            item->progress = double(sentBytes) / double(total);
            const framework::TimePoint now = framework::Clock::I().now();
            // The progress value is updated with each report, but listeners are told no more often
            // than kProgressInterval allows.
            if (now - *lastNotice > kProgressInterval) {
                *lastNotice = now;
                notify();
            }
        };
        // Both are set before the request is created, so that discard() can match the item and
        // cancel through the same token.
        uploadCancel_ = std::make_shared<CancelToken>();
        uploading_ = item;
        auto creating = StoriesApi::create(std::move(args), std::move(progress), uploadCancel_);
        Json reply;
        try {
            reply = co_await std::move(creating);
        } catch (...) {
            // Clears the slot if it still belongs to this upload, then passes the error on to the
            // handlers below, which turn it into the item's text.
            if (generation == generation_ && uploading_ == item) {
                uploading_.reset();
                uploadCancel_.reset();
            }
            throw;
        }
        if (generation != generation_) co_return false;
        uploading_.reset();
        uploadCancel_.reset();
        if (!inQueue(queue_, item)) co_return false;

        const Json &storyField = json_fields::at(asMap(reply), "story");
        Json story = storyField.is_object() ? storyField : Json::object();
        const qint64 id = asInt(json_fields::at(story, "id"));
        // A reply without a valid id is a refusal; the server's message becomes the error shown
        // for the story.
        if (id < 1) throw asStr(json_fields::at(asMap(reply), "message"));
        // Keeps the preview made on this device when the reply brings none.
        if (thumbOf(story).isEmpty()) story["thumb"] = utf8(draft.thumb);
        item->setStory(std::move(story));
        item->progress = 1;
        // The story is with the server now, so there is nothing left to send again; saveQueue()
        // skips it from here on.
        item->draft.reset();
        if (!item->localPath.isEmpty()) localPaths_.insert(id, item->localPath);
        co_return true;
    } catch (const ApiException &e) {
        error = e.message;
    } catch (const QString &text) {
        error = text;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A failure from before a reset must not mark anything.
    if (generation != generation_) co_return false;
    item->failed = true;
    item->error = error;
    co_return false;
}

// A sent story can be in the feed and in the queue at the same time, as two objects. Both are
// listed, so that pollOnce() updates both.
QList<StoryItemPtr> StoriesStore::mineProcessing() const {
    QList<StoryItemPtr> out;
    for (const StoryAuthorPtr &a : authors_)
        if (a->mine)
            for (const StoryItemPtr &s : a->stories)
                if (s->processing()) out << s;
    for (const StoryItemPtr &s : queue_)
        if (s->id() >= 1 && s->processing()) out << s;
    return out;
}

void StoriesStore::ensurePolling() {
    if (mineProcessing().isEmpty()) {
        pollTimer_.stop();
        pollArmed_ = false;
        pollStartedAt_.reset();
        return;
    }
    // `pollArmed_` stays set while a request is under way, so a call in between does not start a
    // second chain of polls.
    if (pollArmed_) return;
    // The start time is kept over repeated calls; polling is limited from the first poll on, not
    // from the latest call.
    if (!pollStartedAt_) pollStartedAt_ = framework::Clock::I().now();
    scheduleNextPoll();
}

// Polls at kFastPoll until kFastPollSpan has passed, then at kSlowPoll, and gives up once more
// than kPollSpan has passed. The start time is left set on giving up.
void StoriesStore::scheduleNextPoll() {
    const auto elapsed = pollStartedAt_ ? framework::Clock::I().now() - *pollStartedAt_ : framework::Duration(0);
    if (elapsed > kPollSpan) {
        pollTimer_.stop();
        pollArmed_ = false;
        return;
    }
    pollArmed_ = true;
    pollTimer_.setCallback([] { framework::detach(StoriesStore::I().pollOnce(), QStringLiteral("story status")); });
    pollTimer_.start(elapsed < kFastPollSpan ? kFastPoll : kSlowPoll);
}

// Asks for the status of the stories in preparation and then either ends the polling or schedules
// the next round. A failed request counts as a round without news.
QCoro::Task<void> StoriesStore::pollOnce() {
    QList<StoryItemPtr> processing = mineProcessing();
    if (processing.isEmpty()) {
        pollArmed_ = false;
        pollStartedAt_.reset();
        co_return;
    }
    const int generation = generation_;
    QList<qint64> ids;
    // The same story may be listed twice; the server is asked once per id.
    for (const StoryItemPtr &s : processing)
        if (!ids.contains(s->id())) ids << s->id();
    bool changed = false;
    try {
        auto asking = StoriesApi::status(ids);
        const Json reply = co_await std::move(asking);
        if (generation != generation_) co_return;
        for (const Json &entry : asList(json_fields::at(asMap(reply), "stories"))) {
            if (!entry.is_object()) continue;
            const qint64 id = asInt(json_fields::at(entry, "id"));
            for (const StoryItemPtr &item : processing) {
                if (item->id() != id) continue;
                Json copy = entry;
                // Compared before the record is replaced; listeners are told when a status
                // differs, not on each poll.
                if (asStr(json_fields::at(copy, "status")) != item->status()) changed = true;
                // The new record replaces the old one entirely, so a preview missing from the
                // status reply is carried over first.
                if (thumbOf(copy).isEmpty() && !thumbOf(item->story()).isEmpty()) copy["thumb"] = item->story().at("thumb");
                item->setStory(std::move(copy));
            }
        }
    } catch (...) {
        // the next poll or the feed refresh brings the status
        if (generation != generation_) co_return;
    }
    if (changed) notify();
    if (mineProcessing().isEmpty()) {
        pollArmed_ = false;
        pollStartedAt_.reset();
    } else {
        scheduleNextPoll();
    }
}

// ---- the unsent stories across a quit

QString StoriesStore::queueFile(qint64 userId) const {
    return platform::AppPaths::applicationSupport() + QStringLiteral("/story_queue_") + QString::number(userId) +
           QStringLiteral(".json");
}

void StoriesStore::saveQueue() {
    // Only the file the queue was read from: after a reset, a late change
    // must not overwrite what it keeps.
    const qint64 owner = Session::I().userId();
    if (owner < 1 || owner != queueOwner_) return;
    Json items = Json::array();
    for (const StoryItemPtr &item : queue_) {
        // An export still to run lives only in this process.
        if (item->id() >= 1 || !item->draft || item->draft->prepare) continue;
        items.push_back(Json{{"story", item->story()},
                             {"failed", item->failed},
                             {"error", utf8(item->error)},
                             {"local_path", utf8(item->localPath)},
                             {"draft", draftJson(*item->draft)}});
    }
    const QString path = queueFile(owner);
    if (items.empty()) {
        // No file stands for an empty queue, so a later start finds nothing to restore.
        QFile::remove(path);
        return;
    }
    // QSaveFile writes to a temporary file and commit() swaps it in, so a crash midway leaves the
    // previous queue readable. A failed write also makes commit() fail.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStoryQueue) << "cannot write" << path << file.errorString();
        return;
    }
    // Set before the content is written, because the texts and paths are private to the user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string bytes = Json{{"items", std::move(items)}}.dump();
    file.write(bytes.data(), qint64(bytes.size()));
    if (!file.commit()) qCWarning(lcStoryQueue) << "cannot write" << path << file.errorString();
}

// Reads the saved queue once per signed-in user; further calls return early until the owner
// changes or is reset.
void StoriesStore::restoreQueue() {
    const qint64 owner = Session::I().userId();
    if (owner < 1 || owner == queueOwner_) return;
    // Set before the file is opened, so that saving works for a user who has no file yet.
    queueOwner_ = owner;
    QFile file(queueFile(owner));
    if (!file.open(QIODevice::ReadOnly)) return;
    // The last argument turns off exceptions: damaged text gives a discarded value instead.
    const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
    bool anySending = false;
    for (const Json &entry : asList(json_fields::at(asMap(doc), "items"))) {
        const Json &story = json_fields::at(entry, "story");
        if (!story.is_object() || asInt(json_fields::at(story, "id")) >= 1) continue;
        auto item = std::make_shared<StoryItem>(story);
        item->seen = true;
        // The key is not stored; the story gets a fresh one from this run's counter.
        item->localKey = QStringLiteral("l") + QString::number(++localSeq_);
        item->failed = asBool(json_fields::at(entry, "failed"));
        item->error = asStr(json_fields::at(entry, "error"));
        const QString local = asStr(json_fields::at(entry, "local_path"));
        if (!local.isEmpty() && QFileInfo::exists(local)) item->localPath = local;
        item->draft = std::make_shared<StoryDraft>(draftFromJson(json_fields::at(entry, "draft")));
        anySending = anySending || !item->failed;
        // The file keeps no audience ids: the item goes with the audience
        // the feed brings, never with the initial "all".
        if (!audienceKnown_) awaitingAudience_ << item;
        queue_ << item;
    }
    if (queue_.isEmpty()) return;
    notify();
    // Without a known audience the start is left to onAudienceKnown().
    if (anySending && audienceKnown_) framework::detach(pump(), QStringLiteral("story upload"));
}

// The flag is set even when nothing waits, so that a queue restored later is not held back. The
// list is emptied before pump() runs, because mayUpload() looks at it.
void StoriesStore::onAudienceKnown() {
    audienceKnown_ = true;
    if (awaitingAudience_.isEmpty()) return;
    awaitingAudience_.clear();
    framework::detach(pump(), QStringLiteral("story upload"));
}

// Puts the queue's memory back to the state of a fresh start but leaves the file, so the next
// restoreQueue() reads it again. Raising the generation makes coroutines still waiting stop at
// their next check.
void StoriesStore::forgetQueueForTesting() {
    ++generation_;
    pumping_ = false;
    uploading_.reset();
    uploadCancel_.reset();
    pollTimer_.stop();
    pollArmed_ = false;
    pollStartedAt_.reset();
    queue_.clear();
    awaitingAudience_.clear();
    audienceKnown_ = false;
    localSeq_ = 0;
    queueOwner_ = 0;
}

} // namespace zelto

#pragma once
// The stories store against the fake chat server: a signed-in user, the
// stories actions scripted by FakeStories, the temporary directory below the
// test's folder.

#include "zelto/api/stories_store.h"
#include "zelto/api/story_media_cache.h"
#include "zelto/core/tests/api_fixture.h"

#include "platform/app_paths.h"
#include "testing/fake_stories.h"

namespace zelto::test {

class StoriesFixture : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("home")));
        StoriesStore::I().clear();
        testing_support::pumpEvents();
        stories.install(chatServer);
        signIn();
    }
    void TearDown() override {
        StoriesStore::I().clear();
        testing_support::pumpEvents();
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }

    // Runs one refresh to its end.
    void refreshNow() { settle(StoriesStore::I().refresh()); }

    static QList<qint64> idsOf(const StoryAuthorList &authors) {
        QList<qint64> ids;
        for (const StoryAuthorPtr &a : authors) ids << a->userId;
        return ids;
    }

    testing_support::FakeStories stories;
};

} // namespace zelto::test

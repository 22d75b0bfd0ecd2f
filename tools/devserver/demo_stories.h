#pragma once
// The demo's stories: the demo user and three colleagues with text and photo
// stories, "story_view" remembered for the run, and the story pictures
// themselves (drawn from shapes: the devserver has no fonts). Stories the
// client uploads join the demo user's entry: photos and videos are
// "processing" for three status polls, then "ready"; the demo user's stories
// list viewers, and report and delete answer.

#include "testing/fake_server.h"

#include <QString>

#include <optional>

namespace devserver {

// "stories_feed", "story_view" and the other story actions (for a signed-in
// client), and GET "/demo/stories/<id>.jpg"; none for other requests.
std::optional<testing_support::FakeResponse> demoStoriesAnswer(const testing_support::RecordedRequest &request,
                                                               bool authorized);

// With it on, every fifth "story_create" is refused (HTTP 503) so a retry shows.
void setFlakyStoryUploads(bool on);

// Writes a few sample photos for "New status" → "Photos & videos" into
// `folder` (made when missing); the folder, or empty when it cannot be written.
QString writeDemoStoryPhotos(const QString &folder);

// The feed as the client gets it (tests).
nlohmann::ordered_json demoStoriesFeed();

} // namespace devserver

#pragma once
// The demo back office's help wiki, "api/wiki/v1.php" (actions "index",
// "topic" and "search"): a small guide in Portuguese, English and Japanese,
// one topic of which exists only in Portuguese and Japanese, so an English
// reader sees the Japanese notice. Answers carry an entity tag and are 304
// when the client's copy is current; pictures are PNGs drawn at start under
// "wiki-img/". Switched down (--wiki-down, or GET "demo/wiki_down?on=1",
// "on=0" to end it), every wiki call answers 503 so the client reads offline.

#include "testing/fake_server.h"

#include <QCommandLineParser>

#include <optional>

namespace devserver {

class DemoWiki {
public:
    static void addOptions(QCommandLineParser &cli);
    static void applyOptions(const QCommandLineParser &cli);
    static void setDown(bool down);
    static bool down();
    // The back office's address, from which the pictures' addresses are made.
    static void setBase(const QString &base);

    // The answer for the wiki's paths; none for the others.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
};

} // namespace devserver

#pragma once
// The previews the chat server renders of the demo room's files: office
// files as a generated PDF ("preview=pdf"), the archive's listing ("list=1")
// and its members ("entry="), an e-mail ("preview=email") and text files
// ("preview=text"). One file is flagged dangerous (409 with its scan until
// "ack=1") and one cannot be rendered (422).

#include "testing/fake_server.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace devserver {

struct DemoPreviewFile {
    const char *name;
    const char *preview;  // the server's preview kind sent with the message
    int size;
};

// The room's files that come with a preview kind, in the order they are sent.
const std::vector<DemoPreviewFile> &demoPreviewFiles();
// The bytes of such a file itself, or none for other names.
std::optional<QByteArray> demoPreviewSource(const QString &name);
// The answer to a preview request of the room's file `name`; none when the
// request asks for the file itself.
std::optional<testing_support::FakeResponse> demoPreviewAnswer(const QString &name,
                                                               const testing_support::RecordedRequest &request);

} // namespace devserver

#pragma once
// The chat server's "link_preview" answers of the fakes, chosen by the last
// path segment of the requested address:
//   .../plain        title, description, site name and image
//   .../image-only   only an image and a site name
//   .../audio        a media link (audio) with a play address
//   .../video        a media link (video) with a play address and a poster
//   .../youtube      other media (a YouTube video): a poster, no play address
//   .../short        the same for a short video (9:16)
//   .../moved        a preview whose address differs from the requested one
//   .../fails        a refusal (500)
//   .../slow         the plain preview after kSlowDelay on the clock in force
// Any other http(s) address gets the plain preview; anything else a refusal.

#include "testing/fake_server.h"

#include <chrono>

namespace testing_support {

constexpr std::chrono::milliseconds kSlowLinkPreview{3000};

// The answer for one request (the address in its "url" form field).
FakeResponse fakeLinkPreview(const RecordedRequest &request);
// The address of `kind` ("plain", "image-only", ...) on the fakes' preview host.
QString fakeLinkAddress(const QString &kind);

} // namespace testing_support

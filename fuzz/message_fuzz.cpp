// Message.fromJson over arbitrary JSON: nothing may throw or crash, and the
// stored form must read back to the same record.

#include "framework/clock.h"
#include "framework/json_parse.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message.h"
#include "zelto/core/avatar_ring.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using zelto::Json;
using zelto::Message;

namespace {

[[noreturn]] void fail(const char *what, const Message &m) {
    std::fprintf(stderr, "message_fuzz: %s\n%s\n", what, m.encodeUtf8().c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Status expiry timers go to a clock that never fires here.
    static framework::FakeClock clock;
    framework::Clock::install(&clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Json input = framework::parseOutsideJson<Json>(reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + size);
    if (input.is_discarded()) return 0;

    const Message m = Message::fromJson(input, 17);
    (void)m.key();
    (void)m.isImage();
    (void)m.isVideo();
    (void)m.isAudio();
    (void)m.attachmentPreviewUrl();
    (void)m.aiRuntimeLabel();
    (void)m.aiRuntimeDuration();
    (void)m.toolActivity();
    (void)m.richRev();
    (void)zelto::parseTs(Json(m.createdAt.toStdString()));
    (void)zelto::parseTs(input);
    (void)zelto::stableImageCacheKey(m.attachmentUrl);
    (void)zelto::asStr(input);
    (void)zelto::asInt(input);
    (void)zelto::asBool(input);
    (void)zelto::AttachmentMedia::fromJson(m.attachmentMediaRaw);

    // What the local store keeps reads back to the same record, except that
    // the readers become the filtered ones and a legacy attachment stays only
    // while it is missing.
    const Message back = Message::fromJson(Json::parse(m.encodeUtf8()), 17);
    Message expected = m;
    expected.reads = m.readPositions;
    if (zelto::asStr(zelto::json_fields::at(m.legacyAttachment, "status")) != u"missing_legacy")
        expected.legacyAttachment = Json::object();
    if (!(back == expected)) fail("record changed through toJson", m);
    if (!zelto::sameRich(back, m)) fail("rich payload changed", m);

    zelto::AvatarRings::I().resetForTesting();
    return 0;
}

#pragma once
// The read strips of a message list for assistive technology.

namespace zelto {

class ChatListView;

// Assistive technology sees every read strip shown in `list` as a button
// named "Read by" and the count in the current language; pressing it asks for
// the readers as a click on the strip does. The strips are painted, so their
// nodes are children of the list's viewport, placed where the strips are.
// Call before anything asked for the viewport's node.
void exposeReadStrips(ChatListView *list);

} // namespace zelto

#pragma once
// The screens of conversation details, groups and viewers, for the callers
// that open any of them.

#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/chat_info.h"
#include "zelto/screens/details/contact_picker.h"
#include "zelto/screens/details/doc_preview.h"
#include "zelto/screens/details/glb_viewer.h"
#include "zelto/screens/details/group_editor.h"
#include "zelto/screens/details/user_detail.h"
#include "zelto/widgets/placeholder_screen.h"

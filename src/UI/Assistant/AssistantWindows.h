#pragma once
// The assistant's windows: the approvals window registered as "assistant", and the in-app draft
// window that message proposals open in (the committer's composer).

void installAssistantWindows();

#pragma once
// The symbols of the Read Aloud, Voice Design and Extensions tabs that the app's common icon
// set does not hold, registered once before a tab draws them.

void ensureVoiceTabIcons();

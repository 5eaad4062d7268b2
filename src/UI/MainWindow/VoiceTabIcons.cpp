#include "UI/MainWindow/VoiceTabIcons.h"

#include <QtGlobal>

// The resources are compiled into the core library: register them on first use.
static void initVoiceTabIconResources() { Q_INIT_RESOURCE(voicetabicons); }

void ensureVoiceTabIcons()
{
    static const bool done = (initVoiceTabIconResources(), true);
    (void)done;
}

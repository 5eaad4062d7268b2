#include "UI/Help/DocGuideContent.h"

namespace DocGuideContent {

QList<Transformation> transformations()
{
    return {
        {"Refinement", "proofread", "\"proofread this\", \"fix grammar\", \"check spelling\""},
        {"", "rewrite", "\"rewrite this\", \"rephrase\", \"make it better\""},
        {"Summarization", "summarize", "\"summarize this\", \"tldr\", \"what's the gist\""},
        {"", "key_points", "\"key points\", \"main points\", \"bullet points\""},
        {"Format", "list", "\"make a list\", \"convert to bullets\""},
        {"", "table", "\"make a table\", \"tabulate this\""},
        {"Tone", "friendly", "\"make it friendly\", \"more casual\""},
        {"", "professional", "\"make it professional\", \"more formal\""},
        {"Length", "shorter / concise", "\"make it shorter\", \"more concise\""},
        {"", "longer", "\"make it longer\", \"expand this\", \"add more detail\""},
        {"Language", "translate", "\"translate to Spanish\", \"in French\""},
        {"Clarification", "explain", "\"explain this\", \"what does this mean\""},
        {"", "simplify", "\"simplify this\", \"make it simpler\""},
        {"Generation", "compose", "\"write an email to Sarah\", \"address this to John as an email\", \"draft based on this\""},
        {"", "reply", "\"write a reply\", \"respond to this\""},
        {"", "continue", "\"continue this\", \"keep writing\""},
        {"Extraction", "extract", "\"extract the dates\", \"pull out names\""},
        {"", "answer", "\"what is X in this text?\""},
        {"Custom", "custom", "Any other modification request"},
    };
}

QList<Described> defaultSettings()
{
    return {
        {"STT Model", "Parakeet", "The speech-to-text model used for dictation. Whisper offers best accuracy; Parakeet is faster."},
        {"TTS Model", "Kokoro", "The text-to-speech engine for read aloud. Kokoro offers high-quality neural voices with natural prosody."},
        {"Default Voice", "Heart (Kokoro, English US)", "The voice used for read aloud. Persists across sessions."},
        {"Speech Rate", "1.0x", "Playback speed for text-to-speech. Adjustable from 0.5x to 2.0x."},
        {"Dictation Mode", "Direct", "How transcribed text is handled: Direct types immediately, others add formatting."},
    };
}

QList<Described> memoryBehaviours()
{
    return {
        {"Primary Models", "Always loaded", "Your default STT and TTS models stay loaded for instant response. These are the models you've selected in Settings."},
        {"Secondary Models", "Auto-unload after 5 min",
         "Other models (diarization, summarization, alternate TTS) are loaded when needed and unloaded after 5 minutes of inactivity."},
        {"Memory Pressure", "Automatic cleanup", "When the system reports low memory, idle models are unloaded automatically to free resources."},
    };
}

QList<std::pair<QString, QString>> modelSizes()
{
    return {{"Whisper Large V3 Turbo", "~2-3 GB"}, {"Parakeet V3", "~1-2 GB"}, {"Kokoro TTS", "~200-400 MB"}, {"Diarization", "~1-2 GB"}};
}

QList<ModelBlock> models()
{
    const QString stt = QStringLiteral("Speech-to-Text Models");
    const QString other = QStringLiteral("Other Models");
    return {
        {stt, "whisper.cpp", "OpenAI's Whisper running on your computer's processor and graphics card. Excellent accuracy across 100+ languages.",
         {"Multilingual", "High accuracy", "Word-level timestamps"}, "https://github.com/ggml-org/whisper.cpp"},
        {stt, "Parakeet (whisper.cpp)", "NVIDIA's fast speech recognition model, run by whisper.cpp on your computer.", {"Ultra-fast", "Low latency", "Runs offline"},
         "https://github.com/ggml-org/whisper.cpp"},
        {"Text-to-Speech Models", "Kokoro", "High-quality neural TTS with natural prosody and expressive voices, run by ONNX Runtime on your computer.",
         {"Natural prosody", "Multiple voices", "Runs offline"}, "https://huggingface.co/hexgrad/Kokoro-82M"},
        {other, "Pyannote (Diarization)", "Speaker diarization model for identifying who spoke when in audio.", {"Speaker identification", "Overlap detection", "Runs offline"},
         "https://github.com/pyannote/pyannote-audio"},
        {other, "MLX LLM", "MLX and the system's own language model are not available on Linux; meeting summaries use local models run by llama.cpp.",
         {"Local inference", "Privacy preserving"}, "https://github.com/ggml-org/llama.cpp"},
    };
}

QList<CommandGroup> systemControl()
{
    return {
        {"App Control", "open, close, switch_to", "\"open Firefox\", \"close window\", \"switch to Files\""},
        {"Volume", "volume_up/down/set, mute/unmute", "\"increase volume\", \"set volume to 50%\", \"mute\""},
        {"Brightness", "brightness_up/down/set", "\"brighter\", \"dimmer\", \"set brightness to 75%\""},
        {"Media", "play_pause, next_track, previous_track", "\"play\", \"pause\", \"next song\", \"skip\""},
        {"Text Editing", "copy, paste, undo, redo, select_all, save", "\"copy\", \"paste\", \"undo\", \"save\""},
        {"System", "screenshot, lock, sleep", "\"screenshot\", \"lock screen\""},
        {"Focus", "focus_on, focus_off", "\"enable do not disturb\", \"focus off\""},
    };
}

QList<FeatureCard> features()
{
    return {
        {"🎙", "Dictation", false,
         "Convert speech to text in real-time using state-of-the-art AI models. Text is automatically typed into the active application.",
         {"Multiple engines: Whisper and Parakeet", "Language detection and multilingual support", "Context-aware transcription", "Custom dictionary for technical terms"}},
        {"🔊", "Read Aloud", false, "Have any selected text read aloud in a natural voice, on your own computer.",
         {"Kokoro TTS with natural prosody", "Multiple voice options", "Adjustable speech rate", "Export to audio file"}},
        {"🎥", "Meeting Transcription", true,
         "Record and transcribe meetings with automatic speaker identification. Get AI-generated summaries, action items, and key points.",
         {"Speaker diarization (who said what)", "AI-powered meeting summaries", "Action items and decision extraction", "Searchable transcript history"}},
        {"📄", "Document Reader", false, "Import documents and have them read aloud section by section with intelligent voice assignment.",
         {"Support for PDF, DOCX, TXT, and more", "Section-by-section navigation", "Per-section voice customization", "Export to audiobook format"}},
        {"🧩", "App Automation", false,
         "Agent mode works with your desktop's apps: it drafts e-mails in your mail app, adds events and reminders through your calendar app, and reads or summarizes the current browser page aloud.",
         {"Read or summarize the current browser page aloud", "Compose e-mails in your mail app (opened as a draft, never sent)",
          "Create calendar events from natural language", "Set reminders with due dates"}},
    };
}

QStringList importantNotes()
{
    return {"• Voice commands work in any language - the AI understands intent regardless of language",
            "• System commands (volume, brightness, apps) work even when text is selected",
            "• Text transformations only trigger when your command references the selected text",
            "• Summaries, key points, and answers appear in a floating overlay without replacing your original text"};
}

QList<std::pair<QString, QStringList>> utilityCommands()
{
    // Only what the utility rules and the extensions' tools answer: a request listed here never
    // ends in "not available".
    return {
        {"Calculator & Conversions", {"\"what is 15% of 85\"", "\"convert 5 feet to centimeters\"", "\"square root of 144\"", "\"how many seconds in a day\""}},
        {"File Operations (with file manager selection)", {"\"what type of file is this\"", "\"how big is this file\"", "\"when was this created\"", "\"list what's inside this zip\""}},
        {"Conversions (with the extension installed)", {"\"convert this to mp3\"", "\"make a gif\"", "\"compress this pdf\"", "\"rotate this 90 degrees\""}},
        {"System", {"\"how much RAM do I have\""}},
    };
}

QList<std::pair<QString, QString>> shellCommands()
{
    return {{"run ls", "Lists directory contents"}, {"execute pwd", "Shows current directory"}, {"terminal command df -h", "Shows disk space"}};
}

QList<Described> safetyBadges()
{
    return {{"Safe", "green", "Auto-runs"}, {"Moderate", "orange", "Asks first"}, {"Risky", "orange", "Warning"}, {"Blocked", "red", "Denied"}};
}

}

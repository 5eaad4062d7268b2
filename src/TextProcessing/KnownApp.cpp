#include "TextProcessing/KnownApp.h"

const QList<KnownApp>& KnownApp::all()
{
    static const QList<KnownApp> table = {
        {QStringLiteral("com.apple.mail"), QStringLiteral("Mail"), AppCategory::communication, QStringLiteral("envelope.fill")},
        {QStringLiteral("com.apple.MobileSMS"), QStringLiteral("Messages"), AppCategory::communication, QStringLiteral("message.fill")},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack"), AppCategory::communication, QStringLiteral("number.square.fill")},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Microsoft Teams"), AppCategory::communication, QStringLiteral("person.3.fill")},
        {QStringLiteral("com.hnc.Discord"), QStringLiteral("Discord"), AppCategory::communication, QStringLiteral("gamecontroller.fill")},
        {QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("Telegram"), AppCategory::communication, QStringLiteral("paperplane.fill")},
        {QStringLiteral("com.facebook.Messenger"), QStringLiteral("Messenger"), AppCategory::communication, QStringLiteral("bubble.left.fill")},
        {QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("WhatsApp"), AppCategory::communication, QStringLiteral("phone.fill")},
        {QStringLiteral("com.readdle.smartemail-Mac"), QStringLiteral("Spark"), AppCategory::communication, QStringLiteral("envelope.fill")},
        {QStringLiteral("com.superhuman.app.desktop"), QStringLiteral("Superhuman"), AppCategory::communication, QStringLiteral("envelope.badge.fill")},
        {QStringLiteral("com.apple.Notes"), QStringLiteral("Notes"), AppCategory::productivity, QStringLiteral("note.text")},
        {QStringLiteral("com.apple.iWork.Pages"), QStringLiteral("Pages"), AppCategory::productivity, QStringLiteral("doc.richtext.fill")},
        {QStringLiteral("com.microsoft.Word"), QStringLiteral("Microsoft Word"), AppCategory::productivity, QStringLiteral("doc.fill")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), AppCategory::productivity, QStringLiteral("safari.fill")},
        {QStringLiteral("com.notion.id"), QStringLiteral("Notion"), AppCategory::productivity, QStringLiteral("doc.text.fill")},
        {QStringLiteral("md.obsidian"), QStringLiteral("Obsidian"), AppCategory::productivity, QStringLiteral("diamond.fill")},
        {QStringLiteral("com.logseq.logseq"), QStringLiteral("Logseq"), AppCategory::productivity, QStringLiteral("square.stack.3d.up.fill")},
        {QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"), AppCategory::productivity, QStringLiteral("doc.text")},
        {QStringLiteral("org.libreoffice.script"), QStringLiteral("LibreOffice"), AppCategory::productivity, QStringLiteral("doc.fill")},
        {QStringLiteral("com.apple.dt.Xcode"), QStringLiteral("Xcode"), AppCategory::developer, QStringLiteral("hammer.fill")},
        {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Visual Studio Code"), AppCategory::developer, QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("com.apple.Terminal"), QStringLiteral("Terminal"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("com.googlecode.iterm2"), QStringLiteral("iTerm2"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("Kitty"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("com.sublimetext.4"), QStringLiteral("Sublime Text"), AppCategory::developer, QStringLiteral("doc.text.fill")},
        {QStringLiteral("com.jetbrains.intellij"), QStringLiteral("IntelliJ IDEA"), AppCategory::developer, QStringLiteral("cpu.fill")},
        {QStringLiteral("com.jetbrains.WebStorm"), QStringLiteral("WebStorm"), AppCategory::developer, QStringLiteral("globe")},
        {QStringLiteral("com.jetbrains.pycharm"), QStringLiteral("PyCharm"), AppCategory::developer, QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("abnerworks.Typora"), QStringLiteral("Typora"), AppCategory::developer, QStringLiteral("doc.text")},
        {QStringLiteral("com.github.atom"), QStringLiteral("Atom"), AppCategory::developer, QStringLiteral("atom")},
        {QStringLiteral("com.anthropic.claudefordesktop"), QStringLiteral("Claude"), AppCategory::developer, QStringLiteral("brain.head.profile")},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("Cursor"), AppCategory::developer, QStringLiteral("cursorarrow.rays")},
        {QStringLiteral("com.github.Copilot-for-Xcode"), QStringLiteral("GitHub Copilot"), AppCategory::developer, QStringLiteral("sparkles")},
        {QStringLiteral("ai.codeium.Windsurf"), QStringLiteral("Windsurf"), AppCategory::developer, QStringLiteral("wind")},
        {QStringLiteral("dev.zed.Zed"), QStringLiteral("Zed"), AppCategory::developer, QStringLiteral("bolt.fill")},
        {QStringLiteral("com.openai.chat"), QStringLiteral("ChatGPT"), AppCategory::developer, QStringLiteral("bubble.left.and.text.bubble.right.fill")},
        // The same apps under their Linux desktop-file ids and window classes.
        {QStringLiteral("org.mozilla.Thunderbird"), QStringLiteral("Thunderbird"), AppCategory::communication, QStringLiteral("envelope.fill")},
        {QStringLiteral("thunderbird"), QStringLiteral("Thunderbird"), AppCategory::communication, QStringLiteral("envelope.fill")},
        {QStringLiteral("org.gnome.Evolution"), QStringLiteral("Evolution"), AppCategory::communication, QStringLiteral("envelope.fill")},
        {QStringLiteral("com.slack.Slack"), QStringLiteral("Slack"), AppCategory::communication, QStringLiteral("number.square.fill")},
        {QStringLiteral("slack"), QStringLiteral("Slack"), AppCategory::communication, QStringLiteral("number.square.fill")},
        {QStringLiteral("com.discordapp.Discord"), QStringLiteral("Discord"), AppCategory::communication, QStringLiteral("gamecontroller.fill")},
        {QStringLiteral("discord"), QStringLiteral("Discord"), AppCategory::communication, QStringLiteral("gamecontroller.fill")},
        {QStringLiteral("org.telegram.desktop"), QStringLiteral("Telegram"), AppCategory::communication, QStringLiteral("paperplane.fill")},
        {QStringLiteral("telegram-desktop"), QStringLiteral("Telegram"), AppCategory::communication, QStringLiteral("paperplane.fill")},
        {QStringLiteral("org.gnome.gedit"), QStringLiteral("Text Editor"), AppCategory::productivity, QStringLiteral("doc.text")},
        {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), AppCategory::productivity, QStringLiteral("doc.text")},
        {QStringLiteral("org.kde.kate"), QStringLiteral("Kate"), AppCategory::productivity, QStringLiteral("doc.text")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("firefox-esr"), QStringLiteral("Firefox"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("chromium"), QStringLiteral("Chromium"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("chromium-browser"), QStringLiteral("Chromium"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("google-chrome"), QStringLiteral("Google Chrome"), AppCategory::productivity, QStringLiteral("globe")},
        {QStringLiteral("libreoffice-writer"), QStringLiteral("LibreOffice Writer"), AppCategory::productivity, QStringLiteral("doc.fill")},
        {QStringLiteral("obsidian"), QStringLiteral("Obsidian"), AppCategory::productivity, QStringLiteral("diamond.fill")},
        {QStringLiteral("code"), QStringLiteral("Visual Studio Code"), AppCategory::developer, QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("com.visualstudio.code"), QStringLiteral("Visual Studio Code"), AppCategory::developer, QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("org.gnome.Console"), QStringLiteral("Console"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce Terminal"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("xterm"), QStringLiteral("XTerm"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("kitty"), QStringLiteral("Kitty"), AppCategory::developer, QStringLiteral("terminal.fill")},
        {QStringLiteral("sublime_text"), QStringLiteral("Sublime Text"), AppCategory::developer, QStringLiteral("doc.text.fill")},
        {QStringLiteral("jetbrains-idea"), QStringLiteral("IntelliJ IDEA"), AppCategory::developer, QStringLiteral("cpu.fill")},
        {QStringLiteral("jetbrains-pycharm"), QStringLiteral("PyCharm"), AppCategory::developer, QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {QStringLiteral("dev.zed.Zed-Preview"), QStringLiteral("Zed"), AppCategory::developer, QStringLiteral("bolt.fill")},
    };
    return table;
}

std::optional<KnownApp> KnownApp::lookup(const QString& bundleId)
{
    for (const KnownApp& app : all())
        if (app.id == bundleId)
            return app;
    return std::nullopt;
}

#include "UI/Help/OpenSourceCredits.h"

#include "Base/Theme.h"
#include "UI/Help/HelpWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace OpenSourceCredits {

const QList<OpenSourceCredit>& all()
{
    static const QList<OpenSourceCredit> credits = {
        {"llama.cpp", "MIT", "Runs the local language models", "https://github.com/ggml-org/llama.cpp", {"libllama"}},
        {"ggml", "MIT", "The tensor library under llama.cpp and whisper.cpp", "https://github.com/ggml-org/ggml", {"libggml"}},
        {"whisper.cpp", "MIT", "Speech recognition (Whisper and Parakeet models)", "https://github.com/ggml-org/whisper.cpp", {"libquorvel-whisper", "libwhisper"}},
        {"ONNX Runtime", "MIT", "Runs the speech and voice models", "https://onnxruntime.ai", {"libonnxruntime"}},
        {"Qt 6", "LGPL-3.0", "The windows, networking and D-Bus", "https://www.qt.io", {"libQt6*"}},
        {"PulseAudio", "LGPL-2.1+", "Microphone capture and playback", "https://www.freedesktop.org/wiki/Software/PulseAudio/", {"libpulse", "libpulse-simple"}},
        {"libsndfile", "LGPL-2.1+", "Reads and writes audio files", "https://libsndfile.github.io/libsndfile/", {"libsndfile"}},
        {"SoundTouch", "LGPL-2.1+", "Plays notes faster or slower at the same pitch", "https://www.surina.net/soundtouch/", {"libSoundTouch"}},
        {"AT-SPI", "LGPL-2.1+", "Reads and writes text in other apps", "https://gitlab.gnome.org/GNOME/at-spi2-core", {"libatspi"}},
        {"D-Bus", "AFL-2.1 or GPL-2.0+", "Asks other apps for their text over the accessibility bus", "https://www.freedesktop.org/wiki/Software/dbus/", {"libdbus-1"}},
        {"GLib", "LGPL-2.1+", "The object system AT-SPI is built on", "https://gitlab.gnome.org/GNOME/glib", {"libglib-2.0", "libgobject-2.0", "libgio-2.0"}},
        {"libqrencode", "LGPL-2.1+", "Draws the QR codes of the phone app page", "https://fukuchi.org/works/qrencode/", {"libqrencode"}},
        {"OpenSSL", "Apache-2.0", "Secure connections for issue reports and downloads", "https://www.openssl.org", {"libssl", "libcrypto"}},
        {"ICU", "Unicode-3.0", "Text boundaries and case rules in every language", "https://icu.unicode.org", {"libicu*"}},
        {"SQLite", "Public domain", "The app's databases", "https://sqlite.org", {"libsqlite3"}},
        {"libsamplerate", "BSD-2-Clause", "Converts audio sample rates", "https://libsndfile.github.io/libsamplerate/", {"libsamplerate"}},
        {"PocketSphinx", "BSD-2-Clause", "The system speech recognizer", "https://github.com/cmusphinx/pocketsphinx", {"libpocketsphinx", "libsphinxbase"}},
        {"libexttextcat", "BSD-3-Clause", "Detects the language of a text", "https://wiki.documentfoundation.org/Libexttextcat", {"libexttextcat-2.0"}},
        {"X11 libraries", "MIT", "Hotkeys, typing, windows and idle time on the X desktop", "https://www.x.org",
         {"libX11", "libXi", "libXtst", "libXext", "libXss", "libXRes"}},
        {"libsecret", "LGPL-2.1+", "Keeps keys and tokens in your login keyring", "https://gitlab.gnome.org/GNOME/libsecret", {"libsecret-1"}},
        {"libxml2", "MIT", "Reads HTML documents and EPUB books", "https://gitlab.gnome.org/GNOME/libxml2", {"libxml2"}},
        {"cmark", "BSD-2-Clause", "Reads Markdown documents", "https://github.com/commonmark/cmark", {"libcmark"}},
        {"libzip", "BSD-3-Clause", "Opens DOCX and EPUB documents", "https://libzip.org", {"libzip"}},
        {"Hunspell", "LGPL-2.1", "Word stems for the document tags", "https://hunspell.github.io", {"libhunspell-1.7"}},
        {"Poppler", "GPL-2.0+", "Reads PDF documents", "https://poppler.freedesktop.org", {"libpoppler-cpp", "libpoppler"}},
        {"FFmpeg", "LGPL-2.1+", "Writes and reads the meeting recordings (AAC)", "https://ffmpeg.org",
         {"libavformat", "libavcodec", "libavutil", "libswresample"}},
        {"Tesseract", "Apache-2.0", "Reads on-screen text near the field for autocomplete", "https://github.com/tesseract-ocr/tesseract", {"libtesseract"}},
        {"Leptonica", "BSD-2-Clause", "The image library Tesseract reads from", "https://github.com/DanBloomberg/leptonica", {"liblept"}},
        {"xkbcommon", "MIT", "Turns key codes into typed characters", "https://xkbcommon.org", {"libxkbcommon"}},
        {"Wayland", "MIT", "Types and reads the clipboard on Wayland desktops", "https://wayland.freedesktop.org", {"libwayland-client"}},
        {"eSpeak NG", "GPL-3.0+", "The system voice for reading aloud", "https://github.com/espeak-ng/espeak-ng", {"libespeak-ng"}},
    };
    return credits;
}

QStringList licences()
{
    QStringList out;
    for (const OpenSourceCredit& credit : all())
        if (!out.contains(credit.licence))
            out << credit.licence;
    return out;
}

QList<CreditGroup> groups()
{
    // Permissive licences first, then the LGPL ones, then the GPL ones.
    const auto rank = [](const QString& licence) {
        if (licence.startsWith(QLatin1String("LGPL")))
            return 1;
        if (licence.startsWith(QLatin1String("GPL")))
            return 2;
        return 0;
    };
    QStringList order = licences();
    std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
    QList<CreditGroup> out;
    for (const QString& licence : order) {
        CreditGroup group{licence, {}};
        for (const OpenSourceCredit& credit : all())
            if (credit.licence == licence)
                group.credits << credit;
        out << group;
    }
    return out;
}

QWidget* groupHeading(const QString& licence, bool first)
{
    QFont font = Theme::font(12, QFont::Bold);
    auto* heading = HelpWidgets::label(licence, font, Color::accent());
    heading->setObjectName(QStringLiteral("licenceHeading"));
    heading->setContentsMargins(0, first ? 0 : 8, 0, 0);
    return heading;
}

QString licenceExplanation(const QString& licence)
{
    if (licence == QLatin1String("MIT") || licence.startsWith(QLatin1String("BSD")))
        return QStringLiteral("A permissive licence: the software may be used, changed and shared, keeping its copyright notice.");
    if (licence == QLatin1String("Apache-2.0"))
        return QStringLiteral("A permissive licence with a patent grant: use, change and share it, keeping its notices.");
    if (licence.startsWith(QLatin1String("LGPL")))
        return QStringLiteral("The library stays free software: it is linked as a shared library that you may replace with your own build of it.");
    if (licence.startsWith(QLatin1String("GPL")))
        return QStringLiteral("Free software whose source must stay available: the system package is used unchanged, and its source is available from your distribution.");
    if (licence.startsWith(QLatin1String("AFL-2.1")))
        return QStringLiteral("Offered under two licences; used here under the Academic Free Licence, a permissive licence: use, change and share it, keeping its notices.");
    if (licence == QLatin1String("Unicode-3.0"))
        return QStringLiteral("The Unicode licence: a permissive licence for the Unicode data and code, keeping its notice.");
    if (licence == QLatin1String("Public domain"))
        return QStringLiteral("No copyright restrictions: anyone may use it for any purpose.");
    return {};
}

const OpenSourceCredit* creditFor(const QString& sharedLibrary)
{
    const QString base = sharedLibrary.left(sharedLibrary.indexOf(QLatin1String(".so")));
    for (const OpenSourceCredit& credit : all())
        for (const QString& name : credit.sonames) {
            const bool matches = name.endsWith(QLatin1Char('*')) ? base.startsWith(name.chopped(1)) : base == name;
            if (matches)
                return &credit;
        }
    return nullptr;
}

QString summary()
{
    return QStringLiteral("Quorvel uses the following open-source libraries, each under the licence listed with it:");
}

}

namespace {
/// One line of the About list: the name, then the licence chip (green for "MIT", else blue).
QWidget* creditRow(const OpenSourceCredit& credit)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("creditRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(HelpWidgets::label(credit.name, Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
    line->addStretch();
    const QColor text = HelpWidgets::faded(Theme::themeTextSecondary(), 0.6);
    auto* chip = HelpWidgets::label(credit.licence, Theme::font(11, QFont::Normal), text);
    chip->setObjectName(QStringLiteral("licenceChip"));
    const QColor fill = credit.licence == QLatin1String("MIT") ? QColor(52, 199, 89, 51) : QColor(0, 122, 255, 51);
    chip->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4); background: rgba(%5,%6,%7,%8); border-radius: 4px; padding: 2px 6px;")
                            .arg(text.red()).arg(text.green()).arg(text.blue()).arg(text.alpha())
                            .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha()));
    chip->setWordWrap(false);
    line->addWidget(chip);
    return row;
}
} // namespace

CreditsSection::CreditsSection(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    QLabel* title = HelpWidgets::label(QStringLiteral("Open Source Libraries"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary());
    title->setWordWrap(false);
    heading->addWidget(title);
    heading->addStretch();
    auto* button = new QPushButton(QStringLiteral("View All Licenses"));
    button->setObjectName(QStringLiteral("viewAllLicenses"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(12, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(Color::accent().name()));
    connect(button, &QPushButton::clicked, this, &CreditsSection::licencesRequested);
    column->addLayout(heading);
    column->addWidget(HelpWidgets::label(OpenSourceCredits::summary(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary()));
    // Below the summary, not beside the title: side by side they are wider than the window.
    column->addWidget(button, 0, Qt::AlignLeft);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(4);
    bool first = true;
    for (const CreditGroup& group : OpenSourceCredits::groups()) {
        rows->addWidget(OpenSourceCredits::groupHeading(group.licence, first));
        first = false;
        for (const OpenSourceCredit& credit : group.credits)
            rows->addWidget(creditRow(credit));
    }
    QScrollArea* scroll = HelpWidgets::scrollArea(list);
    scroll->setObjectName(QStringLiteral("creditsList"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMaximumHeight(150);
    scroll->setMinimumHeight(150);
    column->addWidget(scroll);
}

LicensesWindow::LicensesWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Open Source Licenses"));
    resize(560, 640);
    HelpWidgets::useThemeBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(HelpWidgets::sheetHeader(QStringLiteral("📜"), QStringLiteral("Open Source Licenses"), OpenSourceCredits::summary()));
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(24, 8, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int row = 0;
    bool first = true;
    for (const CreditGroup& group : OpenSourceCredits::groups()) {
        grid->addWidget(OpenSourceCredits::groupHeading(group.licence, first), row++, 0, 1, 2);
        first = false;
        grid->addWidget(HelpWidgets::label(OpenSourceCredits::licenceExplanation(group.licence), Theme::font(11, QFont::Normal),
                                           HelpWidgets::faded(Theme::themeTextSecondary(), 0.6)), row++, 0, 1, 2);
        for (const OpenSourceCredit& credit : group.credits) {
            auto* name = HelpWidgets::label(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>").arg(credit.url, Color::accent().name(), credit.name.toHtmlEscaped()),
                                            Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary());
            name->setOpenExternalLinks(true);
            grid->addWidget(name, row, 0);
            grid->addWidget(HelpWidgets::label(credit.purpose, Theme::font(12, QFont::Normal), Theme::themeTextSecondary()), row, 1);
            ++row;
        }
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    QScrollArea* scroll = HelpWidgets::scrollArea(body);
    outer->addWidget(scroll, 1);
}

#include "moc_OpenSourceCredits.cpp"

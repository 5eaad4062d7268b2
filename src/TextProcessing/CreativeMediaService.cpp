#include "TextProcessing/CreativeMediaService.h"

#include "Base/DebugConsole.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/ImageGeneratorViewModel.h"
#include "TextProcessing/TextProcessingSettings.h"

#include <utility>

namespace {
using Level = DebugConsole::LogLevel;

const QList<std::pair<QString, QString>>& emojiMappings()
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("dog"), QString::fromUtf8(u8"\U0001F415")},
        {QStringLiteral("puppy"), QString::fromUtf8(u8"\U0001F436")},
        {QStringLiteral("cat"), QString::fromUtf8(u8"\U0001F431")},
        {QStringLiteral("kitten"), QString::fromUtf8(u8"\U0001F431")},
        {QStringLiteral("bird"), QString::fromUtf8(u8"\U0001F426")},
        {QStringLiteral("fish"), QString::fromUtf8(u8"\U0001F41F")},
        {QStringLiteral("horse"), QString::fromUtf8(u8"\U0001F434")},
        {QStringLiteral("cow"), QString::fromUtf8(u8"\U0001F404")},
        {QStringLiteral("pig"), QString::fromUtf8(u8"\U0001F437")},
        {QStringLiteral("sheep"), QString::fromUtf8(u8"\U0001F411")},
        {QStringLiteral("rabbit"), QString::fromUtf8(u8"\U0001F430")},
        {QStringLiteral("bear"), QString::fromUtf8(u8"\U0001F43B")},
        {QStringLiteral("lion"), QString::fromUtf8(u8"\U0001F981")},
        {QStringLiteral("tiger"), QString::fromUtf8(u8"\U0001F42F")},
        {QStringLiteral("elephant"), QString::fromUtf8(u8"\U0001F418")},
        {QStringLiteral("monkey"), QString::fromUtf8(u8"\U0001F435")},
        {QStringLiteral("chicken"), QString::fromUtf8(u8"\U0001F414")},
        {QStringLiteral("duck"), QString::fromUtf8(u8"\U0001F986")},
        {QStringLiteral("owl"), QString::fromUtf8(u8"\U0001F989")},
        {QStringLiteral("butterfly"), QString::fromUtf8(u8"\U0001F98B")},
        {QStringLiteral("bee"), QString::fromUtf8(u8"\U0001F41D")},
        {QStringLiteral("fox"), QString::fromUtf8(u8"\U0001F98A")},
        {QStringLiteral("deer"), QString::fromUtf8(u8"\U0001F98C")},
        {QStringLiteral("wolf"), QString::fromUtf8(u8"\U0001F43A")},
        {QStringLiteral("penguin"), QString::fromUtf8(u8"\U0001F427")},
        {QStringLiteral("koala"), QString::fromUtf8(u8"\U0001F428")},
        {QStringLiteral("panda"), QString::fromUtf8(u8"\U0001F43C")},
        {QStringLiteral("frog"), QString::fromUtf8(u8"\U0001F438")},
        {QStringLiteral("pizza"), QString::fromUtf8(u8"\U0001F355")},
        {QStringLiteral("burger"), QString::fromUtf8(u8"\U0001F354")},
        {QStringLiteral("taco"), QString::fromUtf8(u8"\U0001F32E")},
        {QStringLiteral("sushi"), QString::fromUtf8(u8"\U0001F363")},
        {QStringLiteral("coffee"), QString::fromUtf8(u8"\U00002615")},
        {QStringLiteral("beer"), QString::fromUtf8(u8"\U0001F37A")},
        {QStringLiteral("wine"), QString::fromUtf8(u8"\U0001F377")},
        {QStringLiteral("cake"), QString::fromUtf8(u8"\U0001F382")},
        {QStringLiteral("cookie"), QString::fromUtf8(u8"\U0001F36A")},
        {QStringLiteral("ice cream"), QString::fromUtf8(u8"\U0001F366")},
        {QStringLiteral("apple"), QString::fromUtf8(u8"\U0001F34E")},
        {QStringLiteral("banana"), QString::fromUtf8(u8"\U0001F34C")},
        {QStringLiteral("orange"), QString::fromUtf8(u8"\U0001F34A")},
        {QStringLiteral("grape"), QString::fromUtf8(u8"\U0001F347")},
        {QStringLiteral("strawberry"), QString::fromUtf8(u8"\U0001F353")},
        {QStringLiteral("watermelon"), QString::fromUtf8(u8"\U0001F349")},
        {QStringLiteral("bread"), QString::fromUtf8(u8"\U0001F35E")},
        {QStringLiteral("egg"), QString::fromUtf8(u8"\U0001F95A")},
        {QStringLiteral("cheese"), QString::fromUtf8(u8"\U0001F9C0")},
        {QStringLiteral("meat"), QString::fromUtf8(u8"\U0001F969")},
        {QStringLiteral("happy"), QString::fromUtf8(u8"\U0001F60A")},
        {QStringLiteral("sad"), QString::fromUtf8(u8"\U0001F622")},
        {QStringLiteral("angry"), QString::fromUtf8(u8"\U0001F620")},
        {QStringLiteral("love"), QString::fromUtf8(u8"\U00002764\U0000FE0F")},
        {QStringLiteral("heart"), QString::fromUtf8(u8"\U00002764\U0000FE0F")},
        {QStringLiteral("laugh"), QString::fromUtf8(u8"\U0001F602")},
        {QStringLiteral("crying"), QString::fromUtf8(u8"\U0001F62D")},
        {QStringLiteral("smile"), QString::fromUtf8(u8"\U0001F604")},
        {QStringLiteral("wink"), QString::fromUtf8(u8"\U0001F609")},
        {QStringLiteral("cool"), QString::fromUtf8(u8"\U0001F60E")},
        {QStringLiteral("thinking"), QString::fromUtf8(u8"\U0001F914")},
        {QStringLiteral("surprised"), QString::fromUtf8(u8"\U0001F62E")},
        {QStringLiteral("scared"), QString::fromUtf8(u8"\U0001F631")},
        {QStringLiteral("sick"), QString::fromUtf8(u8"\U0001F922")},
        {QStringLiteral("sleep"), QString::fromUtf8(u8"\U0001F634")},
        {QStringLiteral("kiss"), QString::fromUtf8(u8"\U0001F618")},
        {QStringLiteral("hug"), QString::fromUtf8(u8"\U0001F917")},
        {QStringLiteral("thumbs up"), QString::fromUtf8(u8"\U0001F44D")},
        {QStringLiteral("thumbs down"), QString::fromUtf8(u8"\U0001F44E")},
        {QStringLiteral("clap"), QString::fromUtf8(u8"\U0001F44F")},
        {QStringLiteral("wave"), QString::fromUtf8(u8"\U0001F44B")},
        {QStringLiteral("pray"), QString::fromUtf8(u8"\U0001F64F")},
        {QStringLiteral("muscle"), QString::fromUtf8(u8"\U0001F4AA")},
        {QStringLiteral("fire"), QString::fromUtf8(u8"\U0001F525")},
        {QStringLiteral("star"), QString::fromUtf8(u8"\U00002B50")},
        {QStringLiteral("sun"), QString::fromUtf8(u8"\U00002600\U0000FE0F")},
        {QStringLiteral("moon"), QString::fromUtf8(u8"\U0001F319")},
        {QStringLiteral("cloud"), QString::fromUtf8(u8"\U00002601\U0000FE0F")},
        {QStringLiteral("rain"), QString::fromUtf8(u8"\U0001F327\U0000FE0F")},
        {QStringLiteral("snow"), QString::fromUtf8(u8"\U00002744\U0000FE0F")},
        {QStringLiteral("rainbow"), QString::fromUtf8(u8"\U0001F308")},
        {QStringLiteral("tree"), QString::fromUtf8(u8"\U0001F333")},
        {QStringLiteral("flower"), QString::fromUtf8(u8"\U0001F338")},
        {QStringLiteral("rose"), QString::fromUtf8(u8"\U0001F339")},
        {QStringLiteral("leaf"), QString::fromUtf8(u8"\U0001F343")},
        {QStringLiteral("mountain"), QString::fromUtf8(u8"\U000026F0\U0000FE0F")},
        {QStringLiteral("ocean"), QString::fromUtf8(u8"\U0001F30A")},
        {QStringLiteral("beach"), QString::fromUtf8(u8"\U0001F3D6\U0000FE0F")},
        {QStringLiteral("sunset"), QString::fromUtf8(u8"\U0001F305")},
        {QStringLiteral("sunrise"), QString::fromUtf8(u8"\U0001F304")},
        {QStringLiteral("car"), QString::fromUtf8(u8"\U0001F697")},
        {QStringLiteral("plane"), QString::fromUtf8(u8"\U00002708\U0000FE0F")},
        {QStringLiteral("rocket"), QString::fromUtf8(u8"\U0001F680")},
        {QStringLiteral("boat"), QString::fromUtf8(u8"\U000026F5")},
        {QStringLiteral("bike"), QString::fromUtf8(u8"\U0001F6B2")},
        {QStringLiteral("house"), QString::fromUtf8(u8"\U0001F3E0")},
        {QStringLiteral("phone"), QString::fromUtf8(u8"\U0001F4F1")},
        {QStringLiteral("computer"), QString::fromUtf8(u8"\U0001F4BB")},
        {QStringLiteral("book"), QString::fromUtf8(u8"\U0001F4DA")},
        {QStringLiteral("music"), QString::fromUtf8(u8"\U0001F3B5")},
        {QStringLiteral("camera"), QString::fromUtf8(u8"\U0001F4F7")},
        {QStringLiteral("gift"), QString::fromUtf8(u8"\U0001F381")},
        {QStringLiteral("balloon"), QString::fromUtf8(u8"\U0001F388")},
        {QStringLiteral("party"), QString::fromUtf8(u8"\U0001F389")},
        {QStringLiteral("money"), QString::fromUtf8(u8"\U0001F4B0")},
        {QStringLiteral("clock"), QString::fromUtf8(u8"\U000023F0")},
        {QStringLiteral("light"), QString::fromUtf8(u8"\U0001F4A1")},
        {QStringLiteral("key"), QString::fromUtf8(u8"\U0001F511")},
        {QStringLiteral("lock"), QString::fromUtf8(u8"\U0001F512")},
        {QStringLiteral("mail"), QString::fromUtf8(u8"\U0001F4E7")},
        {QStringLiteral("soccer"), QString::fromUtf8(u8"\U000026BD")},
        {QStringLiteral("football"), QString::fromUtf8(u8"\U0001F3C8")},
        {QStringLiteral("basketball"), QString::fromUtf8(u8"\U0001F3C0")},
        {QStringLiteral("baseball"), QString::fromUtf8(u8"\U000026BE")},
        {QStringLiteral("tennis"), QString::fromUtf8(u8"\U0001F3BE")},
        {QStringLiteral("golf"), QString::fromUtf8(u8"\U000026F3")},
        {QStringLiteral("swimming"), QString::fromUtf8(u8"\U0001F3CA")},
        {QStringLiteral("running"), QString::fromUtf8(u8"\U0001F3C3")},
        {QStringLiteral("cycling"), QString::fromUtf8(u8"\U0001F6B4")},
        {QStringLiteral("game"), QString::fromUtf8(u8"\U0001F3AE")},
        {QStringLiteral("check"), QString::fromUtf8(u8"\U00002705")},
        {QStringLiteral("x"), QString::fromUtf8(u8"\U0000274C")},
        {QStringLiteral("question"), QString::fromUtf8(u8"\U00002753")},
        {QStringLiteral("exclamation"), QString::fromUtf8(u8"\U00002757")},
        {QStringLiteral("warning"), QString::fromUtf8(u8"\U000026A0\U0000FE0F")},
        {QStringLiteral("100"), QString::fromUtf8(u8"\U0001F4AF")},
        {QStringLiteral("ok"), QString::fromUtf8(u8"\U0001F44C")},
        {QStringLiteral("peace"), QString::fromUtf8(u8"\U0000270C\U0000FE0F")},
        {QStringLiteral("victory"), QString::fromUtf8(u8"\U0000270C\U0000FE0F")},
        {QStringLiteral("rock"), QString::fromUtf8(u8"\U0001F918")}
    };
    return table;
}

// Whether the phrase at `position` opens a sentence: nothing but "please" (and commas or
// blanks) between it and the start of the text or the previous ".", "!", "?" or line break.
bool opensSentence(const QString& lower, qsizetype position)
{
    qsizetype start = position;
    while (start > 0) {
        const QChar c = lower.at(start - 1);
        if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char('\n'))
            break;
        --start;
    }
    QString lead = lower.mid(start, position - start).trimmed();
    while (lead.endsWith(QLatin1Char(',')))
        lead = lead.chopped(1).trimmed();
    return lead.isEmpty() || lead == QLatin1String("please");
}

// The first phrase of `phrases`, in list order, that opens a sentence somewhere in the text.
std::optional<std::pair<QString, qsizetype>> firstRequest(const QString& lower, const QStringList& phrases)
{
    for (const QString& phrase : phrases) {
        for (qsizetype at = lower.indexOf(phrase); at >= 0; at = lower.indexOf(phrase, at + 1))
            if (opensSentence(lower, at))
                return std::pair(phrase, at);
    }
    return std::nullopt;
}

CreativeMediaService::Match match(const QString& text, const QStringList& direct, const QStringList& create)
{
    const QString lower = text.toLower();
    for (const bool isDirect : {true, false}) {
        if (const auto found = firstRequest(lower, isDirect ? direct : create)) {
            CreativeMediaService::Match m;
            m.found = true;
            m.direct = isDirect;
            m.position = found->second;
            const QString rest = text.mid(found->second + found->first.size()).trimmed();
            if (!rest.isEmpty())
                m.prompt = rest;
            return m;
        }
    }
    return {};
}
} // namespace

CreativeMediaService::CreativeMediaService(Commands* commands, TextProcessingSettings* settings, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_settings(settings ? settings : &TextProcessingSettings::shared())
{
}

CreativeMediaService& CreativeMediaService::shared()
{
    return SharedRegistry::get<CreativeMediaService>();
}

void CreativeMediaService::log(const QString& message, int level) const
{
    DebugConsole::shared().log(message, Level(level), QStringLiteral("CreativeMedia"));
}

const QStringList& CreativeMediaService::directImagePatterns()
{
    static const QStringList list = {
        "insert a realistic image of", "insert an animated image of", "insert a sketch of", "insert an illustration of",
        "paste a realistic image of", "paste an animated image of", "add a realistic image of", "insert an image of",
        "insert a picture of", "insert image of", "insert picture of", "paste an image of", "paste a picture of",
        "add an image of", "add a picture of", "put an image of", "put a picture of"};
    return list;
}

const QStringList& CreativeMediaService::createImagePatterns()
{
    static const QStringList list = {
        "create an image of", "generate an image of", "make an image of", "create a picture of", "generate a picture of",
        "make a picture of", "draw an image of", "draw a picture of", "create an image", "generate an image", "make an image",
        "create a picture", "generate a picture", "make a picture", "create image", "generate image", "make image",
        "draw image", "image of", "picture of"};
    return list;
}

const QStringList& CreativeMediaService::directEmojiPatterns()
{
    static const QStringList list = {"insert an emoji of", "insert emoji of", "paste an emoji of", "paste emoji of",
                                     "add an emoji of", "add emoji of", "insert a genmoji of", "paste a genmoji of"};
    return list;
}

const QStringList& CreativeMediaService::createEmojiPatterns()
{
    static const QStringList list = {
        "create an emoji of", "make an emoji of", "generate an emoji of", "create a genmoji of", "make a genmoji of",
        "generate a genmoji of", "create an emoji", "make an emoji", "generate an emoji", "create a genmoji", "make a genmoji",
        "generate a genmoji", "create emoji", "make emoji", "create genmoji", "make genmoji", "generate emoji", "emoji of",
        "genmoji of"};
    return list;
}

CreativeMediaService::Match CreativeMediaService::matchImageRequest(const QString& text)
{
    return match(text, directImagePatterns(), createImagePatterns());
}

CreativeMediaService::Match CreativeMediaService::matchEmojiRequest(const QString& text)
{
    return match(text, directEmojiPatterns(), createEmojiPatterns());
}

QString CreativeMediaService::removeRequestSentence(const QString& text, qsizetype position)
{
    if (position < 0 || position > text.size())
        return text;
    qsizetype end = text.size();
    for (qsizetype i = position; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')) {
            end = i + 1;
            break;
        }
    }
    return text.left(position) + text.mid(end);
}

QString CreativeMediaService::emojiForDescription(const QString& description)
{
    const QString k = description.toLower();
    const std::pair<QString, QString>* best = nullptr;
    for (const auto& pair : emojiMappings())
        if (pair.first == k)
            return pair.second;
    for (const auto& pair : emojiMappings())
        if (k.contains(pair.first) && (!best || pair.first.size() > best->first.size()))
            best = &pair;
    if (!best && !k.isEmpty()) {
        for (const auto& pair : emojiMappings())
            if (pair.first.contains(k) && (!best || pair.first.size() < best->first.size()))
                best = &pair;
    }
    return best ? best->second : QString::fromUtf8(u8"\u2728");
}

CreativeMediaService::Outcome CreativeMediaService::handleDictation(const QString& text, const QString& bundleId)
{
    const auto settings = m_settings->settings(bundleId);
    const Match image = matchImageRequest(text);
    const Match emoji = matchEmojiRequest(text);
    if (!settings) {
        // Without settings only direct requests act.
        if (image.found && image.direct && image.prompt) {
            log(QStringLiteral("Direct image insert (no settings): %1 chars").arg(image.prompt->size()), int(Level::info));
            return insertImage(text, image, bundleId);
        }
        if (emoji.found && emoji.direct && emoji.prompt) {
            log(QStringLiteral("Direct emoji insert (no settings): %1 chars").arg(emoji.prompt->size()), int(Level::info));
            return insertEmoji(text, emoji, bundleId);
        }
        log(QStringLiteral("No app settings found - skipping AI intent detection"), int(Level::info));
        return {text, std::nullopt};
    }
    const bool imagesAllowed = settings->imageGenerationMode != ImageGenerationMode::disabled;
    const bool emojiAllowed = settings->genmojiMode == GenmojiMode::onRequest;
    if (imagesAllowed && image.found && image.prompt) {
        log(QStringLiteral("Pattern detected image request: %1 chars, isDirect: %2")
                .arg(image.prompt->size()).arg(image.direct ? QStringLiteral("true") : QStringLiteral("false")),
            int(Level::info));
        return image.direct ? insertImage(text, image, bundleId) : openImageGenerator(text, image, bundleId);
    }
    if (!imagesAllowed && !emojiAllowed) {
        log(QStringLiteral("Skipping AI intent detection - both image and genmoji disabled for this app"), int(Level::info));
        return {text, std::nullopt};
    }
    if (emojiAllowed && emoji.found && emoji.prompt) {
        log(QStringLiteral("Pattern detected emoji request: %1 chars, isDirect: %2")
                .arg(emoji.prompt->size()).arg(emoji.direct ? QStringLiteral("true") : QStringLiteral("false")),
            int(Level::info));
        return emoji.direct ? insertEmoji(text, emoji, bundleId) : emojiPicker(text, emoji);
    }
    // No on-device language model here to look for requests the phrases missed.
    return {text, std::nullopt};
}

CreativeMediaService::Outcome CreativeMediaService::insertEmoji(const QString& text, const Match& match, const QString& bundleId)
{
    const QString emoji = emojiForDescription(*match.prompt);
    log(QStringLiteral("Inserting emoji directly (%1 characters)").arg(emoji.size()), int(Level::info));
    if (!m_commands || !m_commands->pasteText(emoji, bundleId)) {
        log(QStringLiteral("Emoji could not be pasted - request left as text"), int(Level::warning));
        return {text, std::nullopt};
    }
    log(QStringLiteral("Emoji pasted via Ctrl+V"), int(Level::success));
    return {removeRequestSentence(text, match.position).trimmed(), Action{Action::Kind::emojiInserted, *match.prompt, emoji}};
}

CreativeMediaService::Outcome CreativeMediaService::emojiPicker(const QString& text, const Match& match)
{
    if (!m_commands || !m_commands->openEmojiPicker(*match.prompt)) {
        log(QStringLiteral("No emoji picker on this system - request left as text"), int(Level::info));
        return {text, std::nullopt};
    }
    log(QStringLiteral("Opened emoji picker with the description (%1 chars)").arg(match.prompt->size()), int(Level::info));
    return {removeRequestSentence(text, match.position).trimmed(), Action{Action::Kind::emojiPickerOpened, *match.prompt, {}}};
}

QImage CreativeMediaService::createPlaceholderImage(const QString& prompt)
{
    PlaceholderPicture picture = PlaceholderPicture::colours(QColor::fromRgbF(0.4f, 0.2f, 0.8f), QColor::fromRgbF(0.2f, 0.6f, 0.9f), Qt::white);
    picture.angle = 135;
    picture.title = QString::fromUtf8(u8"\U0001F3A8 ") + prompt;
    picture.titleSize = 28;
    picture.titleRect = QRectF(40, 216, 432, 80);
    picture.caption = QStringLiteral("Image generation unavailable");
    picture.captionRect = QRectF(40, 50, 432, 30);
    return picture.draw();
}

CreativeMediaService::Outcome CreativeMediaService::insertImage(const QString& text, const Match& match, const QString& bundleId)
{
    log(QStringLiteral("Generating image for direct insert: %1 chars").arg(match.prompt->size()), int(Level::info));
    // No on-device image generator: the placeholder picture is what gets pasted.
    const QImage image = createPlaceholderImage(*match.prompt);
    log(QStringLiteral("Inserting image directly"), int(Level::info));
    if (!m_commands || !m_commands->pasteImage(image, bundleId)) {
        log(QStringLiteral("Image could not be pasted - request left as text"), int(Level::warning));
        return {text, std::nullopt};
    }
    return {removeRequestSentence(text, match.position).trimmed(), Action{Action::Kind::imageInserted, *match.prompt, {}}};
}

CreativeMediaService::Outcome CreativeMediaService::openImageGenerator(const QString& text, const Match& match, const QString& bundleId)
{
    log(QStringLiteral("Opening Image Generator panel with prompt: %1 chars").arg(match.prompt->size()), int(Level::info));
    if (!m_commands || !m_commands->showImagePanel(*match.prompt, bundleId)) {
        log(QStringLiteral("Image Generator panel could not be opened - request left as text"), int(Level::warning));
        return {text, std::nullopt};
    }
    return {removeRequestSentence(text, match.position).trimmed(), Action{Action::Kind::imagePanelOpened, *match.prompt, {}}};
}

#include "moc_CreativeMediaService.cpp"

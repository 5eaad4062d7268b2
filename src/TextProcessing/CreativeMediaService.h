#pragma once
// Spoken requests to put an emoji or a picture into the app being dictated into ("Add an emoji of
// a heart", "Insert an image of a sunset"). Only an explicit request counts: the request phrase
// must open a sentence (optionally after "please"), so prose such as "I saw a picture of my dog"
// stays text. Emoji come from a fixed keyword table and are pasted through the app's paste
// command, which restores the clipboard afterwards. There is no on-device image generator here:
// a direct picture request pastes a drawn placeholder picture for the prompt, and a request to
// create one opens the image generator panel with the prompt. Only what the app reports as done
// is reported as done; otherwise the text goes on unchanged. Requested descriptions are user
// text and never reach the log (only their lengths do).

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class TextProcessingSettings;

class CreativeMediaService : public QObject {
    Q_OBJECT
public:
    /// What the app does for the service.
    class Commands {
    public:
        virtual ~Commands() = default;
        /// Pastes `text` into the app `bundleId` (activating it first) and restores the
        /// clipboard; whether the paste was sent.
        virtual bool pasteText(const QString& text, const QString& bundleId) = 0;
        /// Opens a system emoji picker with `description` to hand; false when there is none.
        virtual bool openEmojiPicker(const QString& description) = 0;
        /// Pastes the picture into the app `bundleId` (activating it) and restores the
        /// clipboard; whether the paste is under way.
        virtual bool pasteImage(const QImage& image, const QString& bundleId) = 0;
        /// Opens the image generator panel with `prompt`, to paste into `bundleId`; whether it opened.
        virtual bool showImagePanel(const QString& prompt, const QString& bundleId) = 0;
    };

    struct Action {
        enum class Kind { imagePanelOpened, emojiPickerOpened, imageInserted, emojiInserted };
        Kind kind = Kind::emojiInserted;
        QString prompt;  ///< the prompt or description
        QString emoji;   ///< emojiInserted only
        bool operator==(const Action&) const = default;
    };
    struct Outcome {
        QString text;                 ///< what the dictation continues with
        std::optional<Action> action; ///< none: nothing was done, keep the transcript
        bool operator==(const Outcome&) const = default;
    };

    struct Match {
        bool found = false;
        std::optional<QString> prompt;
        bool direct = false;
        qsizetype position = -1; ///< where the phrase starts in the text
    };

    explicit CreativeMediaService(Commands* commands = nullptr, TextProcessingSettings* settings = nullptr, QObject* parent = nullptr);
    static CreativeMediaService& shared();
    void setCommands(Commands* commands) { m_commands = commands; }

    /// Looks at one finished dictation into the app `bundleId`.
    Outcome handleDictation(const QString& text, const QString& bundleId);

    static const QStringList& directImagePatterns();
    static const QStringList& createImagePatterns();
    static const QStringList& directEmojiPatterns();
    static const QStringList& createEmojiPatterns();
    static Match matchImageRequest(const QString& text);
    static Match matchEmojiRequest(const QString& text);
    /// Cuts the request's sentence (from the phrase through the next ".", "!" or "?").
    static QString removeRequestSentence(const QString& text, qsizetype position);
    /// The table's emoji for a description: an equal key, else the longest key inside it, else
    /// the shortest key containing it, else ✨.
    static QString emojiForDescription(const QString& description);
    /// The picture pasted for a direct request: the prompt on a violet-to-blue gradient, 512 by 512.
    static QImage createPlaceholderImage(const QString& prompt);

private:
    Outcome insertEmoji(const QString& text, const Match& match, const QString& bundleId);
    Outcome insertImage(const QString& text, const Match& match, const QString& bundleId);
    Outcome openImageGenerator(const QString& text, const Match& match, const QString& bundleId);
    Outcome emojiPicker(const QString& text, const Match& match);
    void log(const QString& message, int level) const;

    Commands* m_commands;
    TextProcessingSettings* m_settings;
};

#pragma once
// The editor of one app category's processing: the AI switch and its status card, context,
// mode, tone, the prompt editor, the emoji/image/Genmoji modes, and the category's URL patterns
// and apps. Changes of the category's record go to `write` (which stores and saves them); it
// redraws when the settings announce a change.

#include "TextProcessing/TextProcessingSettings.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;
class SettingsStore;

class CategorySettingsView : public QWidget {
    Q_OBJECT
public:
    CategorySettingsView(AppCategory category, TextProcessingSettings& settings, SettingsStore& store,
                         std::function<void(const AppPersonalization&)> write, std::function<void()> showAppPicker, QWidget* parent = nullptr);

    /// "URL Patterns (n)" and "Items in this category (apps + patterns)".
    static QString patternsTitle(int patterns);
    static QString itemsTitle(int apps, int patterns);
    /// The caption under a media picker for a mode (empty for the first case).
    static QString emojiCaption(EmojiMode mode);
    static QString imageCaption(ImageGenerationMode mode);
    static QString genmojiCaption(GenmojiMode mode);
    /// The text the prompt editor shows: the custom prompt, else the category's default.
    static QString promptFor(const AppPersonalization& p, AppCategory category);

    void openPromptEditor();
    void openURLPatternEditor();

private:
    void rebuild();
    AppPersonalization current() const;
    void change(const std::function<void(AppPersonalization&)>& edit);

    AppCategory m_category;
    TextProcessingSettings& m_settings;
    SettingsStore& m_store;
    std::function<void(const AppPersonalization&)> m_write;
    std::function<void()> m_showAppPicker;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    bool m_patternsOpen = false;
    bool m_appsOpen = false;
};

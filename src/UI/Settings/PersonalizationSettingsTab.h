#pragma once
// The Personalization tab: the user's name, "About You" (with a draft made by the local language
// model from recent dictations, offered for review), the writing style, the per-app processing
// switches, and the editor of one app category chosen from four segments.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include "TextProcessing/AppCategory.h"

#include <QPointer>
#include <optional>

class CategorySettingsView;
class ContextSuggestionSheet;
class QButtonGroup;
class QPlainTextEdit;
class QPushButton;
class TextProcessingService;
class TextProcessingSettings;

class PersonalizationSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    static constexpr int minimumSamples = 5;
    static constexpr int analyzedSamples = 15;
    static constexpr int suggestionLength = 500;
    static QString defaultWritingStyle();

    explicit PersonalizationSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ~PersonalizationSettingsTab() override;

    /// The analysis instructions: the last 15 samples joined by "\n---\n" and the current
    /// context ("None" when empty).
    static QString buildAnalysisPrompt(const QStringList& samples, const QString& context);
    /// Trimmed, then cut to its first 500 characters.
    static QString trimSuggestion(const QString& answer);
    /// The shared text processing service's custom-prompt rewrite; an answer that is the request
    /// itself (the service's way of failing) is reported as a failure.
    static void analyzeWithLocalModel(const QString& instructions, std::function<void(std::expected<QString, QString>)> done);
    static void analyzeWith(TextProcessingService& service, const QString& instructions,
                            std::function<void(std::expected<QString, QString>)> done);

    void analyzeContext();
    void acceptSuggestion(const QString& text);
    void selectCategory(AppCategory category);
    AppCategory selectedCategory() const { return m_category; }
    bool isAnalyzing() const { return m_analyzing; }
    std::optional<QString> suggestedContext() const { return m_suggested; }
    ContextSuggestionSheet* suggestionSheet() const;
    QPushButton* analyzeButton() const { return m_analyze; }
    QLabel* analysisError() const { return m_error; }
    CategorySettingsView* categoryEditor() const;
    void showAppPicker();

private:
    void refreshSamples();
    void showCategory();

    SettingsContext m_context;
    TextProcessingSettings& m_text;
    AppCategory m_category = AppCategory::communication;
    bool m_analyzing = false;
    std::optional<QString> m_suggested;
    QPointer<ContextSuggestionSheet> m_sheet;
    QPlainTextEdit* m_about = nullptr;
    QLabel* m_aboutExample = nullptr;
    QPlainTextEdit* m_style = nullptr;
    QLabel* m_styleExample = nullptr;
    QPushButton* m_analyze = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_needMore = nullptr;
    QLabel* m_error = nullptr;
    QButtonGroup* m_segments = nullptr;
    QVBoxLayout* m_categoryColumn = nullptr;
    QPointer<CategorySettingsView> m_editor;
    QLabel* m_categoryCaption = nullptr;
};

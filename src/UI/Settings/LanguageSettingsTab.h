#pragma once
// The Language tab: the transcription language, chosen among the languages of the selected
// speech model's family, a note on that family, and three text-processing switches. When the
// speech model changes while the tab is shown, a language the new family lacks is reset.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QList>
#include <QPair>

class LanguageSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    using Language = QPair<QString, QString>; ///< code, display name

    explicit LanguageSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);

    /// "parakeet", "nemotron-ml", "nemotron" or "whisper" for a model id.
    static QString engineFamily(const QString& modelId);
    static const QList<Language>& supportedLanguages(const QString& family);
    static QString engineDescription(const QString& family);
    /// The language to keep after the model changed to `modelId`: `current` when the family
    /// lists it, else the family list's first row (the English-only family has no "auto" row).
    static QString validatedLanguage(const QString& modelId, const QString& current);

private:
    void rebuildLanguages();
    void modelChanged();

    SettingsStore& m_store;
    QComboBox* m_language = nullptr;
    QLabel* m_note = nullptr;
    QString m_model;
};

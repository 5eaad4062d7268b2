#pragma once
// The sheet that adds one dictionary entry: the spoken form ("When I say...") and the written
// form ("Transcribe as..."), with a preview of both as typed. Save is enabled while both hold
// more than spaces and tabs; it hands the new entry (spoken form lower-cased, both trimmed,
// enabled, a new id) to `onSave` and closes. Cancel only closes.

#include "TextProcessing/DictionaryEntry.h"
#include "UI/Kit/ListScreenWidgets.h"

#include <functional>

class AddDictionaryEntrySheet : public EditorSheet {
    Q_OBJECT
public:
    explicit AddDictionaryEntrySheet(std::function<void(const DictionaryEntry&)> onSave, QWidget* parent = nullptr);

    /// Both texts, trimmed of spaces and tabs (not line breaks), are non-empty.
    static bool isValid(const QString& originalText, const QString& correctedText);
    /// The entry Save makes: a new id, the spoken form lower-cased then trimmed, the written
    /// form trimmed with its case kept, enabled, stamped now.
    static DictionaryEntry makeEntry(const QString& originalText, const QString& correctedText);
    /// The preview shows while both texts hold at least one character, as typed.
    static bool showsPreview(const QString& originalText, const QString& correctedText);

    QLineEdit* originalField() const { return m_original; }
    QLineEdit* correctedField() const { return m_corrected; }
    QWidget* preview() const { return m_preview; }

private:
    void update();

    std::function<void(const DictionaryEntry&)> m_onSave;
    QLineEdit* m_original = nullptr;
    QLineEdit* m_corrected = nullptr;
    QWidget* m_preview = nullptr;
    ElidedLabel* m_previewOriginal = nullptr;
    ElidedLabel* m_previewCorrected = nullptr;
};

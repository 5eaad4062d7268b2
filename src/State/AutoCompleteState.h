#pragma once
// Autocomplete: whether a suggestion is active, the suggestion and where the cursor is (set by
// the autocomplete wiring), and the settings the Auto-Complete tab edits and the autocomplete
// service reads.

#include "State/StateObject.h"

#include <QPointF>
#include <QStringList>

class AutoCompleteState : public StateObject {
    Q_OBJECT
public:
    explicit AutoCompleteState(SettingsStore& settings, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    bool isAutoCompleteActive() const { return m_isAutoCompleteActive; }
    const QString& currentAutoCompleteSuggestion() const { return m_currentAutoCompleteSuggestion; }
    const QPointF& autoCompleteCursorPosition() const { return m_autoCompleteCursorPosition; }
    bool autoCompleteEnabled() const;
    bool autoCompleteEnabledConfirmed() const;
    double autoCompleteDelay() const;
    bool autoCompleteDuringDictation() const;
    bool autoCompleteIncludeTrailingSpace() const;
    int autoCompleteMaxWords() const;
    QString autoCompleteCustomInstructions() const;
    QString autoCompleteExcludedAppBundleIdsJSON() const;
    bool autoCompleteUseClipboard() const;
    bool autoCompleteUseScreenOCR() const;
    bool autoCompleteEmojiEnabled() const;
    bool autoCompleteAllowMidLine() const;
    bool autoCompleteMultiLine() const;

    void setIsAutoCompleteActive(bool value);
    void setCurrentAutoCompleteSuggestion(const QString& value);
    void setAutoCompleteCursorPosition(const QPointF& value);
    void setAutoCompleteEnabled(bool value);
    void setAutoCompleteEnabledConfirmed(bool value);
    void setAutoCompleteDelay(double value);
    void setAutoCompleteDuringDictation(bool value);
    void setAutoCompleteIncludeTrailingSpace(bool value);
    void setAutoCompleteMaxWords(int value);
    void setAutoCompleteCustomInstructions(const QString& value);
    void setAutoCompleteExcludedAppBundleIdsJSON(const QString& value);
    void setAutoCompleteUseClipboard(bool value);
    void setAutoCompleteUseScreenOCR(bool value);
    void setAutoCompleteEmojiEnabled(bool value);
    void setAutoCompleteAllowMidLine(bool value);
    void setAutoCompleteMultiLine(bool value);
    /// The apps where autocomplete is off, kept as a JSON array in
    /// "autoCompleteExcludedAppBundleIdsJSON". A stored text that is no array of strings reads as
    /// the empty list; writing drops duplicates (first occurrence wins, order kept).
    QStringList autoCompleteExcludedAppBundleIds() const;
    void setAutoCompleteExcludedAppBundleIds(const QStringList& ids);

    /// Why autocomplete cannot run in this session, or empty: it needs the keys typed in other
    /// apps and the caret's place on screen, which a Wayland desktop gives no other client. Off
    /// while set, whatever the stored switch says (it is kept for an X11 session).
    const QString& unavailableReason() const { return m_unavailableReason; }
    bool isAvailable() const { return m_unavailableReason.isEmpty(); }
    /// The reason for a session of this kind (empty on X11).
    static QString unavailableReasonFor(bool waylandSession);
    /// Set at start from the session; tests set it to see a Wayland session's screens.
    void setUnavailableReason(const QString& reason);

signals:
    void isAutoCompleteActiveChanged();
    void currentAutoCompleteSuggestionChanged();
    void autoCompleteCursorPositionChanged();
    void autoCompleteEnabledChanged();
    void autoCompleteEnabledConfirmedChanged();
    void autoCompleteDelayChanged();
    void autoCompleteDuringDictationChanged();
    void autoCompleteIncludeTrailingSpaceChanged();
    void autoCompleteMaxWordsChanged();
    void autoCompleteCustomInstructionsChanged();
    void autoCompleteExcludedAppBundleIdsJSONChanged();
    void autoCompleteUseClipboardChanged();
    void autoCompleteUseScreenOCRChanged();
    void autoCompleteEmojiEnabledChanged();
    void autoCompleteAllowMidLineChanged();
    void autoCompleteMultiLineChanged();
    void unavailableReasonChanged();

private:
    bool m_isAutoCompleteActive = false;
    QString m_currentAutoCompleteSuggestion;
    QPointF m_autoCompleteCursorPosition;
    QString m_unavailableReason;
};

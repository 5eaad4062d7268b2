#pragma once
// The Voice Design tab: the user describes a voice in words and keeps it as a designed voice
// (one file per voice in the data folder's "DesignedVoices"), makes one the read-aloud voice,
// edits its name and description, or deletes it. The tab plays nothing. What the list shows is
// what is on disk: a voice whose file cannot be written or removed is reported, and the typed
// texts stay.

#include "Speech/DesignedVoice.h"
#include "UI/MainWindow/VoiceSupport.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DesignedVoiceCard;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class StyledButton;
class VoiceEditSheet;
class VoiceLibrary;

class VoiceDesignView : public QWidget {
    Q_OBJECT
public:
    /// The voice the form makes: the trimmed description, the trimmed name or (when that is
    /// empty) the first 30 characters of the description; none while the description is blank.
    static std::optional<DesignedVoice> makeDesignedVoice(const QString& name, const QString& description, const QDateTime& now, const QUuid& id);
    static QString descriptionHint();
    /// The banner's text: what voice design is, and whether it speaks here.
    static QString infoText(const VoiceSupport& support);

    /// `voices`: the designed voices it lists, saves, edits and deletes, and the selected voice.
    VoiceDesignView(VoiceLibrary& voices, VoiceSupport support = VoiceSupport::system(), QWidget* parent = nullptr);
    ~VoiceDesignView() override;

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLabel* hint() const { return m_hint; }
    StyledButton* createButton() const { return m_create; }
    QLabel* failureNotice() const { return m_failure; }
    QLabel* infoBanner() const { return m_info; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* countLabel() const { return m_count; }
    QList<DesignedVoiceCard*> cards() const { return m_cards; }
    /// The open edit sheet, or none.
    VoiceEditSheet* editSheet() const;
    const std::optional<DesignedVoice>& editingVoice() const { return m_editingVoice; }

    void createVoice();
    void useVoice(const DesignedVoice& voice);
    void editVoice(const DesignedVoice& voice);
    void deleteVoice(const DesignedVoice& voice);

private:
    void rebuildList();
    void refreshForm();
    void showFailure(const QString& message);
    void closeSheet();

    VoiceLibrary& m_state;
    VoiceSupport m_support;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_hint = nullptr;
    StyledButton* m_create = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_info = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_grid = nullptr;
    QList<DesignedVoiceCard*> m_cards;
    std::optional<DesignedVoice> m_editingVoice;
    QPointer<VoiceEditSheet> m_sheet;
};

#pragma once
// The documents page of the main window: the library (list, search, import, delete), the reader
// (sections, preview, playback), the reading settings sheet, the audio export sheet and the
// small views they share (tag badges, section rows, the voice menu, a wrapping layout).

#include "Documents/Library/DocumentManager.h"
#include "Documents/Reading/DocumentReaderEngine.h"
#include "UI/Kit/FlowLayout.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QToolButton;
class QCheckBox;
class QSlider;
class QProgressBar;
class StyledButton;

/// What the screens need of the rest of the app.
struct DocumentScreenServices {
    std::function<QList<ClonedVoice>()> clonedVoices;
    std::function<QList<DesignedVoice>()> designedVoices;
    std::function<bool()> isKokoroDownloaded;
    /// Picks a file to import (a file dialog by default); empty: cancelled.
    std::function<QString(QWidget*)> pickImportFile;
    /// Picks where to save audio, proposing `proposedPath` (a whole path); empty: cancelled.
    std::function<QString(QWidget*, const QString& proposedPath)> pickExportFile;
    /// Shows a file in the file manager; `notShown` runs where no file manager could show it.
    std::function<void(const QString& path, std::function<void()> notShown)> reveal;
    /// The read-aloud engine the reader speaks with (a new one per reader when unset).
    std::function<ReadAloudEngine*()> readAloud;
};

namespace DocumentViews {
/// A label in a font and colour.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
/// "1 section", "2 sections": the count and the word that fits it.
QString countText(qint64 count, const QString& one, const QString& many);
}

/// The colour of a tag type's badge.
QColor tagColor(TagType type);

class TagBadge : public QLabel {
    Q_OBJECT
public:
    TagBadge(const DocumentTag& tag, bool isSmall, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

/// One entry of the reader's section list.
class SectionRow : public QWidget {
    Q_OBJECT
public:
    SectionRow(const DocumentSection& section, bool isSelected, bool isPlaying, QWidget* parent = nullptr);
    /// The first line when the section has no title: the content, cut at 100 characters.
    static QString preview(const QString& content);

signals:
    void tapped();
    void playRequested();
    void skipToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DocumentSection m_section;
    bool m_selected;
    QWidget* m_hoverButtons = nullptr;
    bool m_hovered = false;
};

/// The reading settings sheet: skip toggles and pauses; Done saves them in the library.
class DocumentReadingSettingsView : public QDialog {
    Q_OBJECT
public:
    DocumentReadingSettingsView(DocumentManager& manager, QWidget* parent = nullptr);
    const DocumentReadingSettings& settings() const { return m_settings; }

private:
    DocumentReadingSettings m_settings;
};

/// The export sheet: voice, all sections or the current one, progress and errors.
class ExportAudioSheet : public QDialog {
    Q_OBJECT
public:
    ExportAudioSheet(const ParsedDocument& document, std::optional<VoiceOption> voice, DocumentReaderEngine& engine,
                     const DocumentScreenServices& services, QWidget* parent = nullptr);
    /// Exports to `path` (the save dialog's answer).
    void exportTo(const QString& path);
    QString errorText() const;

signals:
    void exported(const QString& path);

private:
    void refresh();
    ParsedDocument m_document;
    std::optional<VoiceOption> m_voice;
    DocumentReaderEngine& m_engine;
    DocumentScreenServices m_services;
    QCheckBox* m_allSections = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_error = nullptr;
    StyledButton* m_export = nullptr;
};

/// The reader: the document's sections beside the selected one, and the playback bar.
class DocumentReaderView : public QDialog {
    Q_OBJECT
public:
    DocumentReaderView(const QUuid& documentId, DocumentManager& manager, DocumentScreenServices services, QWidget* parent = nullptr);
    ~DocumentReaderView() override;
    DocumentReaderEngine& engine() { return *m_engine; }
    const ParsedDocument& document() const { return m_document; }
    const std::optional<VoiceOption>& selectedVoice() const { return m_selectedVoice; }
    void setSelectedVoice(const std::optional<VoiceOption>& voice);
    void selectSection(const QUuid& id);
    const std::optional<QUuid>& selectedSectionId() const { return m_selectedSectionId; }
    /// The play button: pause, resume, or read from the selected section.
    void play();
    void previous();
    void next();
    void toggleSkip(const QUuid& sectionId);
    /// The speed menu: the factor becomes the reading settings' speech rate and the speaking rate.
    void setSpeed(double factor);
    /// Stops reading and records the position reached (only when something was read).
    void closeReader();
    /// After an export: the file manager shows the file; where none can, the reader says where
    /// it went (opening its folder with whatever handles folders could start any program).
    void showExported(const QString& path);
    /// "Saved to ~/..." while the reader says where the last export went; empty else.
    QString savedText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildSections();
    void refreshPlayback();
    void refreshPreview();
    std::optional<VoiceOption> initialVoice() const;
    void openSettings();
    void openExport();

    DocumentManager& m_manager;
    DocumentScreenServices m_services;
    ParsedDocument m_document;
    std::unique_ptr<ReadAloudEngine> m_ownReadAloud;
    std::unique_ptr<DocumentReaderEngine> m_engine;
    std::optional<VoiceOption> m_selectedVoice;
    std::optional<QUuid> m_selectedSectionId;
    QLabel* m_saved = nullptr; ///< "Saved to ..." under the playback bar
    bool m_closed = false;
    std::optional<QUuid> m_lastPlaying;
    QVBoxLayout* m_sectionList = nullptr;
    QWidget* m_preview = nullptr;
    QVBoxLayout* m_previewLayout = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_sectionCounter = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_voiceButton = nullptr;
    QToolButton* m_speedButton = nullptr;
    StyledButton* m_play = nullptr;
    StyledButton* m_previous = nullptr;
    StyledButton* m_stop = nullptr;
    StyledButton* m_next = nullptr;
    QPointer<QDialog> m_sheet;
};

class VoiceLibrary;
/// The screens' services from the app state: the user's voices, the Kokoro model check, file
/// dialogs and the file manager.
DocumentScreenServices documentScreenServices(VoiceLibrary& voices);

/// The library page.
class DocumentLibraryView : public QWidget {
    Q_OBJECT
public:
    explicit DocumentLibraryView(DocumentManager& manager, DocumentScreenServices services, QWidget* parent = nullptr);
    /// Imports a file and opens the reader on it; a failure is shown on the page.
    void importFile(const QString& path);
    void openDocument(const QUuid& id);
    /// Asks, then deletes.
    void confirmDelete(const QUuid& id);
    QString importErrorText() const;
    DocumentReaderView* reader() const { return m_reader; }
    static QString summaryText(int documents, qint64 bytes);

private:
    void rebuild();
    /// The import row: shown while an import runs, with its file and a Cancel button.
    void refreshImportState();
    DocumentManager& m_manager;
    DocumentScreenServices m_services;
    QLabel* m_summary = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_importError = nullptr;
    QWidget* m_importRow = nullptr;
    QLabel* m_importStatus = nullptr;
    QProgressBar* m_importProgress = nullptr;
    QString m_importName;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<DocumentReaderView> m_reader;
};

#pragma once
// The "Export Meeting" sheet: the summary (Markdown) and the transcript (speaker-labelled text)
// to the clipboard or to files, the recording to a file or shown in the file manager, and
// everything at once into a folder. The outcome of the last action shows in one line at the
// bottom: a green check for what worked, a red warning for what failed.
//
// Saving the recording copies it into a temporary file beside the chosen one, which then takes
// the chosen name: the recording itself is never removed, also when it is chosen as the target.

#include "Meetings/MeetingRecording.h"
#include "UI/Meetings/MeetingScreenServices.h"

#include <QAbstractButton>
#include <QDialog>
#include <expected>
#include <optional>

class QLabel;

/// One action row: symbol, title and subtitle on a rounded panel; muted while disabled.
class ExportSheetRow : public QAbstractButton {
    Q_OBJECT
public:
    ExportSheetRow(const QString& icon, const QString& title, const QString& subtitle, bool disabled, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// As tall as its caption needs: a long one wraps instead of being cut.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon, m_title, m_subtitle;
    bool m_hovered = false;
};

class MeetingExportSheet : public QDialog {
    Q_OBJECT
public:
    MeetingExportSheet(const MeetingRecording& meeting, MeetingScreenServices services, QWidget* parent = nullptr);

    void copySummary();
    void copyTranscript();
    void saveSummary();
    void saveTranscript();
    void saveAudio();
    void revealRecording();
    void exportAll();

    /// The last outcome, and whether it was a failure.
    const std::optional<QString>& confirmation() const { return m_confirmation; }
    bool confirmationIsFailure() const { return m_failed; }
    QLabel* confirmationSymbol() const { return m_confirmationSymbol; }
    ExportSheetRow* row(const QString& title) const;
    QList<ExportSheetRow*> rows() const;
    /// The sections' headings as shown, in order.
    QStringList sectionHeadings() const;

    /// Copies the recording to `target` through a temporary file beside it; nothing to do when
    /// `target` is the recording itself.
    static std::expected<void, QString> copyRecording(const QString& source, const QString& target);

private:
    void saveText(const QString& text, const QString& proposedName);
    void confirm(const QString& text, bool failed = false);
    bool hasRecording() const;

    MeetingRecording m_meeting;
    MeetingScreenServices m_services;
    std::optional<QString> m_confirmation;
    bool m_failed = false;
    QWidget* m_confirmationLine = nullptr;
    QLabel* m_confirmationSymbol = nullptr;
    QLabel* m_confirmationText = nullptr;
};

#pragma once
// The Voice Design tab's two views of one designed voice: the card in its grid (name, Active
// badge, description on at most two lines, date, Use / Edit / Delete) and the sheet that edits
// the name and description. Neither reads or writes a store: they show what they are given and
// report the user's choices through their callbacks.

#include "Speech/DesignedVoice.h"
#include "UI/Kit/ListScreenWidgets.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <functional>

class ElidedLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StyledButton;

/// A word-wrapped text cut to at most `lines` lines, the last one ending in "…" when cut.
class LineLimitedLabel : public RefittingLabel {
public:
    LineLimitedLabel(int lines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    /// `text` laid out at `width` in `font`, cut to `lines` lines.
    static QString limited(const QString& text, const QFont& font, int width, int lines);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void refit() override;

private:
    int m_lines;
    QString m_full;
};

class DesignedVoiceCard : public QFrame {
    Q_OBJECT
public:
    DesignedVoiceCard(const DesignedVoice& voice, bool isSelected, std::function<void()> onUse, std::function<void()> onEdit,
                      std::function<void()> onDelete, QWidget* parent = nullptr);

    const DesignedVoice& voice() const { return m_voice; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    QLabel* badge() const { return m_badge; }
    QPushButton* useButton() const { return m_use; }
    /// The voice cannot speak here: "Use" is off and says why.
    void setUseUnavailable(const QString& reason);
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    LineLimitedLabel* descriptionLabel() const { return m_description; }
    QLabel* dateLabel() const { return m_date; }
    /// The creation date as the locale writes a date (no time).
    static QString dateText(const QDateTime& createdAt, const QLocale& locale);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DesignedVoice m_voice;
    bool m_selected;
    bool m_hovered = false;
    QLabel* m_badge = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    LineLimitedLabel* m_description = nullptr;
    QLabel* m_date = nullptr;
};

class VoiceEditSheet : public QDialog {
    Q_OBJECT
public:
    /// `onSave` gets the trimmed name and description; `onCancel` closes without saving. The
    /// sheet does not close itself: the tab does, in either callback.
    VoiceEditSheet(const DesignedVoice& voice, const QString& editName, const QString& editDescription,
                   std::function<void(const QString& name, const QString& description)> onSave, std::function<void()> onCancel,
                   QWidget* parent = nullptr);

    const DesignedVoice& voice() const { return m_voice; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    StyledButton* saveButton() const { return m_save; }
    StyledButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* failureLabel() const { return m_failure; }
    /// Says why the last save did not land; the typed texts stay.
    void showFailure(const QString& message);
    void save();

protected:
    void reject() override;

private:
    void refresh();

    DesignedVoice m_voice;
    std::function<void(const QString&, const QString&)> m_onSave;
    std::function<void()> m_onCancel;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    StyledButton* m_save = nullptr;
    StyledButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_failure = nullptr;
};

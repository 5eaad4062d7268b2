#pragma once
// The pieces of the Study tab: one card per study tool (its icon, badge and status, title,
// subtitle and the actions its state allows) and the banner that shows a problem.

#include "Study/Records/ToolID.h"

#include <QWidget>
#include <functional>
#include <optional>

class CapsuleChip;
class QDialog;
class QLabel;
class QVBoxLayout;
class Spinner;
class SymbolButton;

namespace StudyLook {
QString icon(ToolID tool);
QString title(ToolID tool);
QString subtitle(ToolID tool);
/// A plain one-line label in a font and colour.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
/// A rounded panel filling the widget, outlined when `outline` is valid.
void paintPanel(QWidget* widget, const QColor& fill, const QColor& outline, qreal radius);
/// A flat symbol button with a text after it, in the colour `color` gives at every paint.
SymbolButton* textButton(const QString& symbol, const QString& text, std::function<QColor()> color, int size, const QFont& font,
                         QWidget* parent);
}

/// What the study sheets share: their frame (a column without margins), the title with the
/// position line under it, the close button, the line that says why a write did not go through,
/// and the empty state.
namespace StudySheet {
/// Names the sheet, titles its window, closes it for good when it closes; its column.
QVBoxLayout* frame(QDialog* sheet, const QString& name, const QString& title);
/// The title (18 points, rounded) over the position line (11 points); both labels.
QVBoxLayout* titles(QWidget* parent, const QString& title, QLabel** titleLabel, QLabel** positionLabel);
SymbolButton* closeButton(QDialog* sheet);
/// Hidden until it has something to say.
QLabel* problemLine(QWidget* parent, const QString& name);
/// A centred symbol at 40 points over a semibold line.
QWidget* emptyState(const QString& symbol, const QString& text, const QString& name, QWidget* parent);
}

class StudyToolCard : public QWidget {
    Q_OBJECT
public:
    explicit StudyToolCard(ToolID tool, QWidget* parent = nullptr);
    /// `hasSecondary`: the card also offers the legacy canvas.
    void setState(bool hasContent, bool isGenerating, const std::optional<QString>& badge, bool hasSecondary);

    ToolID toolID() const { return m_tool; }
    bool hasContent() const { return m_hasContent; }
    bool isGenerating() const { return m_isGenerating; }
    bool isHovered() const { return m_hovered; }
    std::optional<QString> badge() const;
    /// The visible actions, for tests: "Open" (with content), "Generate" or "Open" (without).
    CapsuleChip* openButton() const { return m_open; }
    CapsuleChip* generateButton() const { return m_generate; }
    SymbolButton* regenerateButton() const { return m_regenerate; }
    SymbolButton* secondaryButton() const { return m_secondary; }
    QLabel* generatingLabel() const { return m_generatingText; }

signals:
    void generateRequested();
    void openRequested();
    void regenerateRequested();
    void secondaryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ToolID m_tool;
    bool m_hasContent = false;
    bool m_isGenerating = false;
    bool m_hovered = false;
    QLabel* m_icon = nullptr;
    CapsuleChip* m_badge = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_check = nullptr;
    QLabel* m_generatingText = nullptr;
    CapsuleChip* m_open = nullptr;
    CapsuleChip* m_generate = nullptr;
    SymbolButton* m_regenerate = nullptr;
    SymbolButton* m_secondary = nullptr;
};

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;
    SymbolButton* dismissButton() const { return m_dismiss; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
    SymbolButton* m_dismiss = nullptr;
};

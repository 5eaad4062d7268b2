#pragma once
// The views of the two toasts and the three one-time hints. Each draws one card (rounded,
// translucent dark fill, thin border, soft shadow) inside an 8-point margin of its panel. A
// toast's text wraps at its width, a long run without a space too. The
// views hold only view state: the owner sets their texts and connects the buttons' signals.

#include <QLabel>
#include <QWidget>

class StyledCard : public QWidget {
    Q_OBJECT
public:
    StyledCard(QColor border, qreal shadowOpacity, int shadowRadius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_border;
    qreal m_shadowOpacity;
    int m_shadowRadius;
};

class ClipboardToastView : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardToastView(QWidget* parent = nullptr);
    void setText(const std::optional<QString>& text);
    QString text() const { return m_text; }
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
    QString m_text;
};

class ErrorToastView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorToastView(QWidget* parent = nullptr);
    void setText(const std::optional<QString>& text);
    QString text() const { return m_text; }
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
    QString m_text;
};

/// A hint card: symbol, title, explanation, instruction (with **bold** runs) and buttons.
class HintView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString symbol;
        QColor headerColor;
        QString title;
        QString explanation;
        QString instruction; ///< **text** shows bold
        QStringList buttons; ///< the last one is the default action
    };
    explicit HintView(Content content, QWidget* parent = nullptr);
    QString title() const { return m_content.title; }
    QString explanationText() const { return m_explanation->text(); }
    void setExplanation(const QString& text);
    /// Instruction with **bold** runs turned into HTML <b> (the rest escaped).
    static QString instructionHtml(const QString& markdown);

signals:
    void buttonClicked(const QString& title);

private:
    Content m_content;
    QLabel* m_explanation;
};

namespace Hints {
HintView::Content vsCode();
HintView::Content googleDocs();
/// `browserName` none gives "your browser".
HintView::Content browserAutomation(const std::optional<QString>& browserName);
QString browserAutomationExplanation(const std::optional<QString>& browserName);
/// A dictation went in as spoken because no language model is set up to rewrite it.
HintView::Content modelChoice();
HintView::Content agentSetup();
}

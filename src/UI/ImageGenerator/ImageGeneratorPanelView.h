#pragma once
// The image generator panel's screen: prompt, the four style chips, the preview (picture,
// progress, or the hint to generate), the error line, and Refine / Generate / Insert. Refining
// needs an on-device image generator, which this system lacks, so that button stays disabled
// and says why; Generate makes a placeholder picture that says the same.

#include <QWidget>
#include <functional>

class ImageGeneratorViewModel;
class QLabel;
class QLineEdit;
class QPushButton;

class ImageGeneratorPanelView : public QWidget {
    Q_OBJECT
public:
    explicit ImageGeneratorPanelView(ImageGeneratorViewModel* model, QWidget* parent = nullptr);

    /// Closes the panel; Insert calls it once the paste is under way.
    std::function<void()> onDismiss;

    QLineEdit* promptField() const { return m_prompt; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* refineButton() const { return m_refine; }
    QLabel* previewLabel() const { return m_preview; }
    QLabel* errorLabel() const { return m_error; }

private:
    void refresh();
    ImageGeneratorViewModel* m_model;
    QLineEdit* m_prompt;
    QList<QPushButton*> m_chips;
    QLabel* m_preview;
    QLabel* m_error;
    QPushButton* m_refine;
    QPushButton* m_generate;
    QPushButton* m_insert;
};

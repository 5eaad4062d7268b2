#pragma once
// The quiet "How this works" link at the trailing end of a row: a click opens a popup with a
// bulleted explanation, 380 points wide; a click outside closes it.

#include <QWidget>

class QFrame;
class QPushButton;
class SettingsStore;

class HowThisWorksButton : public QWidget {
    Q_OBJECT
public:
    HowThisWorksButton(QStringList lines, SettingsStore& settings, QWidget* parent = nullptr);
    bool isShown() const;
    QFrame* popover() const { return m_popover; }
    QPushButton* button() const { return m_button; }
    /// Where the popup goes (global coordinates): under the button, its right edge under the
    /// button's, or above the button where the screen's available area ends below it; always
    /// inside that area.
    static QPoint placement(const QPoint& button, const QSize& buttonSize, const QSize& popover, const QRect& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggle();
    QStringList m_lines;
    SettingsStore& m_settings;
    QPushButton* m_button = nullptr;
    QFrame* m_popover = nullptr;
};

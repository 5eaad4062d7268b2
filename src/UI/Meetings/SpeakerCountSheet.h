#pragma once
// The "Adjust Speaker Count" sheet: the detected number of speakers beside the number the user
// says is correct, kept between 2 and 20 by its round buttons, its slider and the quick picks
// (2, 3, 5, 8, 12). "Re-identify Speakers" closes it with that number (`accepted`), "Cancel"
// closes it without.

#include <QDialog>

class SymbolButton;
class QLabel;
class QPushButton;
class QSlider;

class SpeakerCountSheet : public QDialog {
    Q_OBJECT
public:
    SpeakerCountSheet(int detected, int count, QWidget* parent = nullptr);
    int count() const { return m_count; }
    void setCount(int count);
    int detected() const { return m_detected; }
    SymbolButton* decreaseButton() const { return m_decrease; }
    SymbolButton* increaseButton() const { return m_increase; }
    QSlider* slider() const { return m_slider; }
    QList<QPushButton*> quickPickButtons() const { return m_picks; }
    QPushButton* reidentifyButton() const { return m_reidentify; }
    QLabel* correctLabel() const { return m_correct; }
    /// The quick pick shown as chosen, or -1.
    int highlightedPick() const;

private:
    void refresh();
    int m_detected;
    int m_count;
    QLabel* m_correct;
    SymbolButton* m_decrease;
    SymbolButton* m_increase;
    QSlider* m_slider;
    QList<QPushButton*> m_picks;
    QPushButton* m_reidentify;
};

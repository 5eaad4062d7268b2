#pragma once
// Small painted pieces of the meeting screens: styled buttons with a symbol (and a busy form
// with a spinner), a linear progress bar, a segmented picker,
// the pulsing recording indicator, a level meter and a rounded panel drawn as a drop zone.
// Colours are read at every paint, so a new accent colour shows at the next redraw.

#include "Base/Theme.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace MeetingWidgets {
QColor accent();
QColor muted(); ///< the secondary text colour at 60 %
QColor red();
QColor green();
QColor orange();
QColor controlBackground();
/// A one-line or wrapping label.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap = false);
/// The symbol as a label of `size` points.
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent);
/// Clears a layout, deleting its widgets and nested layouts.
void clear(class QLayout* layout);
}

/// A styled button with a symbol before its text; `setBusy` shows a spinner and another text.
class MeetingButton : public StyledButton {
    Q_OBJECT
public:
    MeetingButton(const QString& text, const QString& symbol, ButtonStyle style, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setBusy(bool busy, const QString& busyText = QString());
    bool isBusy() const { return m_busy; }
    QString idleText() const { return m_idleText; }
    /// The style's colours in 12-point medium type with small padding (bars, banners, sheets).
    void setCompact(bool compact);
    /// Only the symbol, in a square (the detail header's icon buttons).
    void setIconOnly(int side);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();
    QString m_symbol;
    QString m_idleText;
    bool m_busy = false;
    bool m_compact = false;
    int m_iconOnly = 0;
    int m_angle = 0;
    int m_timer = 0;
    void timerEvent(QTimerEvent* event) override;
};

/// A failure the user must see: a red warning, the text and a dismiss button on a faint red
/// panel, with its margin (a hidden notice leaves no gap). Hidden until it is given a text.
class MeetingNotice : public QWidget {
    Q_OBJECT
public:
    /// `tint`: the panel's and the symbol's colour (none: the failure red).
    MeetingNotice(QMargins margins, QWidget* parent = nullptr, QColor tint = QColor());
    /// Shows `text`; with an `action` title, a button that runs `onAction` (and hides the notice).
    void showText(const QString& text, const QString& action = QString(), std::function<void()> onAction = {});
    /// The text shown; empty while hidden.
    QString text() const;
    QPushButton* actionButton() const { return m_action; }

signals:
    /// The user closed the notice with its dismiss button.
    void dismissed();

private:
    QLabel* m_text;
    QPushButton* m_action;
    std::function<void()> m_onAction;
};

/// A symbol filled with the accent gradient (the accent colour to its shifted stop).
class MeetingGradientSymbol : public QWidget {
    Q_OBJECT
public:
    MeetingGradientSymbol(const QString& name, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
};

/// A linear progress bar (0...1) in the accent colour.
class MeetingProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit MeetingProgressBar(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    QSize sizeHint() const override { return {300, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
};

/// Equal segments of which one is selected ("Summary", "Transcript", "Info"). Each segment is a
/// checkable button of its own, so a click, the keyboard and the accessibility action choose it
/// alike, and it says whether it is the one shown.
class MeetingSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit MeetingSegmentedControl(const QStringList& segments, QWidget* parent = nullptr);
    int selected() const { return m_selected; }
    void setSelected(int index);
    QStringList segments() const { return m_segments; }
    QSize sizeHint() const override;

signals:
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList m_segments;
    QList<QAbstractButton*> m_buttons;
    int m_selected = 0;
};

/// Three concentric red circles whose outer rings breathe while shown.
class MeetingRecordingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit MeetingRecordingIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {140, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_pulse;
};

/// A vertical meter: symbol, a 8 x 60 bar filled to the level (red above 0.7), a label.
class MeetingLevelMeter : public QWidget {
    Q_OBJECT
public:
    MeetingLevelMeter(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    void setLevel(float level);
    float level() const { return m_level; }
    /// The bar's fill colour for the level it shows.
    QColor fillColor() const;
    QString labelText() const { return m_label->text(); }

private:
    class Bar;
    Bar* m_bar;
    QLabel* m_label;
    float m_level = 0;
};

/// A rounded panel that takes dropped files: a dashed accent outline and a faint accent fill
/// while a drag of files hovers it.
class MeetingDropZone : public QFrame {
    Q_OBJECT
public:
    explicit MeetingDropZone(QWidget* parent = nullptr);
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }

signals:
    /// A drag carrying file URLs entered (true) or left or ended (false).
    void hovering(bool over);
    /// Something was dropped (whatever it carries).
    void dropped(const class QMimeData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_dragging = false;
};

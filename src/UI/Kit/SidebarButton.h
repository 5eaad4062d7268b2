#pragma once
// One row of a sidebar: an icon, a title, an optional "Beta" badge, the accent fill when it
// stands for the page shown and a light outline under the pointer. The owner decides
// `isSelected` and what a click does; the main window's tabs and the Settings window's tab list
// both use it.

#include <QAbstractButton>
#include <functional>

class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarButton(const QString& title, const QString& icon, bool isSelected, bool isBeta,
                  std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString icon() const { return m_icon; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isBeta() const { return m_isBeta; }
    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return isDown(); }
    /// The title as the row draws it at its width: shortened with "…" when it does not fit.
    QString shownTitle() const;
    bool isTitleElided() const { return shownTitle() != m_title; }

    /// The fill and text colours for a state (the accent fill only when selected; the hover look
    /// only on rows that are not selected).
    struct Look {
        QColor fill;        ///< invalid: no fill
        QColor outline;     ///< invalid: no outline
        QColor text;
        QColor badgeText;
        QColor badgeFill;
        qreal scale = 1.0;
    };
    static Look look(bool isSelected, bool isHovered, bool isPressed);

    QSize sizeHint() const override;
    /// The width a row needs to show `title` whole, in the wider font of a selected row.
    static int widthToShow(const QString& title, bool isBeta);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_icon;
    bool m_isSelected;
    bool m_isBeta;
    bool m_isHovered = false;
};

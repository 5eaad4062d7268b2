#include "UI/Settings/HowThisWorksButton.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

HowThisWorksButton::HowThisWorksButton(QStringList lines, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_lines(std::move(lines)), m_settings(settings)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->addStretch();
    m_button = new QPushButton(QStringLiteral("How this works"), this);
    m_button->setObjectName(QStringLiteral("howThisWorks"));
    m_button->setFlat(true);
    m_button->setFont(Theme::font(12, QFont::Medium));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(Icons::symbol(QStringLiteral("info.circle"), Theme::themeTextSecondary()));
    m_button->installEventFilter(this);
    QPalette pal = m_button->palette();
    QColor dim = Theme::themeTextSecondary();
    dim.setAlphaF(0.6);
    pal.setColor(QPalette::ButtonText, dim);
    m_button->setPalette(pal);
    connect(m_button, &QPushButton::clicked, this, &HowThisWorksButton::toggle);
    row->addWidget(m_button);
}

bool HowThisWorksButton::isShown() const { return m_popover && m_popover->isVisible(); }

bool HowThisWorksButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        QPalette pal = m_button->palette();
        QColor dim = Theme::themeTextSecondary();
        dim.setAlphaF(0.6);
        // The accent colour is read afresh on every hover.
        pal.setColor(QPalette::ButtonText, event->type() == QEvent::Enter ? Color::accent(m_settings) : dim);
        m_button->setPalette(pal);
    }
    return QWidget::eventFilter(watched, event);
}

QPoint HowThisWorksButton::placement(const QPoint& button, const QSize& buttonSize, const QSize& popover, const QRect& screen)
{
    // Below the button, its right edge under the button's; above it where the screen ends first.
    QPoint at(button.x() + buttonSize.width() - popover.width(), button.y() + buttonSize.height());
    if (screen.isEmpty())
        return at;
    if (at.y() + popover.height() > screen.bottom() + 1 && button.y() - popover.height() >= screen.top())
        at.setY(button.y() - popover.height());
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - popover.width())));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - popover.height())));
    return at;
}

void HowThisWorksButton::toggle()
{
    if (isShown()) {
        m_popover->hide();
        return;
    }
    if (!m_popover) {
        m_popover = new QFrame(this, Qt::Popup);
        m_popover->setObjectName(QStringLiteral("howThisWorksPopover"));
        m_popover->setFrameShape(QFrame::StyledPanel);
        m_popover->setFixedWidth(380);
        auto* column = new QVBoxLayout(m_popover);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        for (const QString& line : m_lines) {
            auto* entry = new QHBoxLayout;
            entry->setSpacing(6);
            auto* bullet = new QLabel(QStringLiteral("•"), m_popover);
            bullet->setAlignment(Qt::AlignTop);
            entry->addWidget(bullet);
            auto* text = new QLabel(line, m_popover);
            text->setWordWrap(true);
            text->setFont(Theme::font(13, QFont::Normal));
            entry->addWidget(text, 1);
            column->addLayout(entry);
        }
    }
    // As tall as its wrapped lines are at its width.
    m_popover->layout()->activate();
    m_popover->resize(380, m_popover->layout()->hasHeightForWidth() ? m_popover->layout()->totalHeightForWidth(380) : m_popover->sizeHint().height());
    m_popover->move(placement(m_button->mapToGlobal(QPoint(0, 0)), m_button->size(), m_popover->size(),
                              m_button->screen() ? m_button->screen()->availableGeometry() : QRect()));
    m_popover->show();
}

#include "moc_HowThisWorksButton.cpp"

#include "System/PermissionHelpView.h"

#include "System/PermissionInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* paragraph(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* steps(const QStringList& items, bool numbered, QWidget* parent)
{
    QStringList lines;
    for (qsizetype i = 0; i < items.size(); ++i)
        lines << (numbered ? QStringLiteral("%1. ").arg(i + 1) : QStringLiteral("• ")) + items[i];
    return paragraph(lines.join(QLatin1Char('\n')), parent);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = paragraph(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
}

PermissionHelpView::PermissionHelpView(PermissionType type, PermissionsManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_manager(manager)
{
    const PermissionInfo info(type);
    setWindowTitle(info.title + QStringLiteral(" Help"));
    auto* layout = new QVBoxLayout(this);
    auto* title = heading(info.title, this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(paragraph(info.shortDescription, this));
    m_status = paragraph(QString(), this);
    layout->addWidget(m_status);
    layout->addWidget(paragraph(info.detailedDescription, this));
    layout->addWidget(heading(QStringLiteral("Why it is needed"), this));
    layout->addWidget(paragraph(info.whyNeeded, this));
    layout->addWidget(heading(QStringLiteral("How to enable"), this));
    layout->addWidget(steps(info.howToEnable, true, this));
    layout->addWidget(heading(QStringLiteral("How to reset"), this));
    layout->addWidget(steps(info.howToReset, true, this));
    layout->addWidget(heading(QStringLiteral("Troubleshooting"), this));
    layout->addWidget(steps(info.troubleshooting, false, this));
    m_request = new QPushButton(QStringLiteral("Request Permission"), this);
    layout->addWidget(m_request, 0, Qt::AlignRight);
    connect(m_request, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->requestPermission(m_type);
        updateStatus();
    });
    if (m_manager)
        connect(m_manager, &PermissionsManager::permissionChanged, this, [this](PermissionType changed, bool) {
            if (changed == m_type)
                updateStatus();
        });
    updateStatus();
}

QString PermissionHelpView::statusText() const { return m_status->text(); }

void PermissionHelpView::updateStatus()
{
    if (!m_manager) {
        m_status->setText(QString());
        return;
    }
    if (m_manager->has(m_type)) {
        m_status->setText(QStringLiteral("Granted"));
        return;
    }
    const QString why = m_manager->problem(m_type);
    m_status->setText(why.isEmpty() ? QStringLiteral("Not granted") : QStringLiteral("Not granted: ") + why);
}

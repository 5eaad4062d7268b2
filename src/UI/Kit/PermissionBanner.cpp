#include "UI/Kit/PermissionBanner.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/DesktopSession.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

DictationPermissionRow::DictationPermissionRow(const QString& icon, const QString& title, const QString& description, std::function<void()> onEnable,
                                               QWidget* parent)
    : QFrame(parent), m_title(title)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    row->addWidget(ScreenWidgets::symbol(icon, ScreenWidgets::orange(), 24, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ScreenWidgets::text(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    texts->addWidget(ScreenWidgets::text(description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    row->addLayout(texts);
    row->addStretch();
    auto* enable = new StyledButton(QStringLiteral("Enable"), SecondaryButtonStyle{}, this);
    connect(enable, &QPushButton::clicked, this, [onEnable] {
        if (onEnable)
            onEnable();
    });
    row->addWidget(enable);
}

void DictationPermissionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ScreenWidgets::paintNotice(p, rect(), ScreenWidgets::orange());
}

QList<PermissionBanner::Row> PermissionBanner::rows(bool hasMic, bool hasAccessibility, bool hasInputMonitoring)
{
    return rows(hasMic, hasAccessibility, hasInputMonitoring, DesktopSession::current());
}

QList<PermissionBanner::Row> PermissionBanner::rows(bool hasMic, bool hasAccessibility, bool hasInputMonitoring, const DesktopSession& session)
{
    QList<Row> out;
    if (!hasMic)
        out.append({QStringLiteral("mic.slash.fill"), QStringLiteral("Microphone Access Required"), QStringLiteral("Enable microphone access to use dictation"),
                    Row::Action::requestMicrophone});
    if (!hasAccessibility)
        out.append({QStringLiteral("hand.raised.slash.fill"), QStringLiteral("Accessibility Access Required"),
                    // What it does there: the hotkeys never go through it (the X server's, or
                    // the desktop's own shortcuts on Wayland).
                    session.isWayland() ? QStringLiteral("Enable accessibility for inserting text at the caret")
                                        : QStringLiteral("Enable accessibility for reading selected text and the text at the caret"),
                    Row::Action::requestAccessibility});
    if (!hasInputMonitoring)
        out.append({QStringLiteral("keyboard.badge.eye"), QStringLiteral("Input Monitoring Required"),
                    QStringLiteral("Enable input monitoring for text injection into apps"), Row::Action::openInputMonitoring});
    return out;
}

PermissionBanner::PermissionBanner(bool hasMic, bool hasAccessibility, bool hasInputMonitoring, Actions actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionBanner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(12);
    for (const Row& r : rows(hasMic, hasAccessibility, hasInputMonitoring)) {
        std::function<void()> action;
        switch (r.action) {
        case Row::Action::requestMicrophone: action = actions.requestMicrophone; break;
        case Row::Action::requestAccessibility: action = actions.requestAccessibility; break;
        case Row::Action::openInputMonitoring: action = actions.openInputMonitoringSettings; break;
        }
        column->addWidget(new DictationPermissionRow(r.icon, r.title, r.description, action, this));
    }
}

QList<DictationPermissionRow*> PermissionBanner::rowWidgets() const { return findChildren<DictationPermissionRow*>(); }

QString ModelDownloadBanner::percentText(double progress)
{
    if (!std::isfinite(progress))
        progress = 0;
    const double held = std::clamp(progress, 0.0, 1.0);
    return QStringLiteral("%1%").arg(qint64(std::trunc(held * 100)));
}

QString ModelDownloadBanner::statusText(const QString& status) { return status.isEmpty() ? QStringLiteral("Loading model...") : status; }

ModelDownloadBanner::ModelDownloadBanner(const QString& status, double progress, QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    auto* spinner = new QProgressBar(this);
    spinner->setRange(0, 0);
    spinner->setFixedSize(16, 16);
    spinner->setTextVisible(false);
    row->addWidget(spinner);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(ScreenWidgets::text(statusText(status), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 1000);
    bar->setValue(std::isfinite(progress) ? int(std::clamp(progress, 0.0, 1.0) * 1000) : 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    column->addWidget(bar);
    row->addLayout(column, 1);
    QFont mono = Theme::font(12, QFont::Medium);
    mono.setStyleHint(QFont::Monospace);
    row->addWidget(ScreenWidgets::text(percentText(progress), mono, Theme::themeTextSecondary(), this));
}

void ModelDownloadBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ScreenWidgets::paintNotice(p, rect(), Color::accent());
}

#include "moc_PermissionBanner.cpp"

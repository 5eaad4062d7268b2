#include "System/PermissionHelpView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "System/PermissionInfo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QColor muted()
{
    QColor c = Theme::themeTextSecondary();
    c.setAlphaF(c.alphaF() * 0.6);
    return c;
}

QLabel* text(const QString& content, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QLabel* symbol(const QString& name, const QColor& colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::symbol(name, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setObjectName(QStringLiteral("symbol:") + name);
    return label;
}

QFont bodyFont() { return Theme::font(14, QFont::Normal); }
QFont smallFont() { return Theme::font(12, QFont::Medium); }
QFont blockTitleFont() { return Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded); }

/// A block: its label (symbol and title) over its content, 12 pt apart.
QVBoxLayout* block(QVBoxLayout* column, QWidget* owner, const QString& title, const QString& icon)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(12);
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(symbol(icon, Theme::themeTextPrimary(), 16, owner));
    QLabel* heading = text(title, blockTitleFont(), Theme::themeTextPrimary(), owner);
    heading->setObjectName(QStringLiteral("block:") + title);
    label->addWidget(heading, 1);
    box->addLayout(label);
    column->addLayout(box);
    return box;
}

/// Numbered steps: the number in a 24 pt frame, right-aligned, then the step, top-aligned.
void steps(QVBoxLayout* into, QWidget* owner, const QStringList& items, bool large)
{
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    for (int i = 0; i < items.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QFont numberFont = large ? bodyFont() : smallFont();
        QLabel* number = text(PermissionHelpView::stepNumber(i), numberFont, large ? Color::accent() : muted(), owner);
        number->setWordWrap(false);
        number->setFixedWidth(24);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        number->setObjectName(QStringLiteral("step"));
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text(items[i], large ? bodyFont() : smallFont(), Theme::themeTextSecondary(), owner), 1, Qt::AlignTop);
        list->addLayout(row);
    }
    into->addLayout(list);
}
}

QString PermissionHelpView::stepNumber(int position) { return QStringLiteral("%1.").arg(qint64(position) + 1); }

PermissionHelpView::PermissionHelpView(PermissionType type, PermissionsManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_manager(manager)
{
    const PermissionInfo info(type);
    setWindowTitle(info.helpWindowTitle);
    setObjectName(QStringLiteral("PermissionHelpView"));
    setFixedSize(sheetWidth, sheetHeight);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: the title and the close button.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    QLabel* title = text(info.title + QStringLiteral(" Permission"), Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded),
                         Theme::themeTextPrimary(), this);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setIcon(Icons::symbol(QStringLiteral("xmark.circle.fill"), muted()));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] {
        emit dismissRequested();
        window()->close();
    });
    m_close = close;
    header->addWidget(close);
    outer->addLayout(header);
    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, Theme::themeBorder());
        line->setPalette(pal);
        return line;
    };
    outer->addWidget(divider());

    // The five blocks.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    block(column, content, QStringLiteral("About This Permission"), QStringLiteral("info.circle"))
        ->addWidget(text(info.detailedDescription, bodyFont(), Theme::themeTextSecondary(), content));
    block(column, content, QStringLiteral("Why It's Needed"), QStringLiteral("exclamationmark.triangle"))
        ->addWidget(text(info.whyNeeded, bodyFont(), Theme::themeTextSecondary(), content));
    steps(block(column, content, QStringLiteral("How to Enable"), QStringLiteral("gear")), content, info.howToEnable, true);

    QVBoxLayout* tips = block(column, content, QStringLiteral("Troubleshooting"), QStringLiteral("lightbulb"));
    auto* tipList = new QVBoxLayout;
    tipList->setSpacing(8);
    for (const QString& tip : info.troubleshooting) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel* arrow = symbol(QStringLiteral("arrow.right"), Theme::themeWarning(), 12, content);
        arrow->setFixedWidth(16);
        arrow->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(arrow, 0, Qt::AlignTop);
        row->addWidget(text(tip, bodyFont(), Theme::themeTextSecondary(), content), 1, Qt::AlignTop);
        tipList->addLayout(row);
    }
    tips->addLayout(tipList);

    // The reset block on its own rounded panel.
    auto* resetPanel = new QFrame(content);
    resetPanel->setObjectName(QStringLiteral("resetBlock"));
    const QColor panel = Theme::themeSurface();
    resetPanel->setStyleSheet(QStringLiteral("QFrame#resetBlock { background-color: %1; border-radius: 12px; }")
                                  .arg(panel.name(QColor::HexArgb)));
    auto* resetColumn = new QVBoxLayout(resetPanel);
    resetColumn->setContentsMargins(16, 16, 16, 16);
    auto* resetInner = new QVBoxLayout;
    resetColumn->addLayout(resetInner);
    QVBoxLayout* reset = block(resetInner, resetPanel, QStringLiteral("How to Reset Permission"), QStringLiteral("arrow.counterclockwise"));
    reset->addWidget(text(QStringLiteral("If you need to reset this permission to be prompted again:"), smallFont(), muted(), resetPanel));
    steps(reset, resetPanel, info.howToReset, false);
    column->addWidget(resetPanel);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    outer->addWidget(divider());

    // Footer: the state now, and the request.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_status = text(QString(), smallFont(), muted(), this);
    m_status->setObjectName(QStringLiteral("status"));
    footer->addWidget(m_status, 1);
    auto* request = new StyledButton(QStringLiteral("Request Permission"), PrimaryButtonStyle{}, this);
    request->setObjectName(QStringLiteral("request"));
    request->setIcon(Icons::symbol(QStringLiteral("gear"), Qt::white));
    request->setToolTip(QStringLiteral("Check the permission again and do what the desktop allows to grant it"));
    m_request = request;
    footer->addWidget(request);
    outer->addLayout(footer);

    connect(m_request, &QPushButton::clicked, this, [this] {
        // The help is already open: the request only does what the desktop allows.
        if (m_manager)
            m_manager->requestPermission(m_type, PermissionsManager::HelpOnFailure::no);
        updateStatus();
    });
    if (m_manager) {
        connect(m_manager, &PermissionsManager::permissionChanged, this, [this](PermissionType changed, bool) {
            if (changed == m_type)
                updateStatus();
        });
        connect(m_manager, &PermissionsManager::requestAnswered, this, [this](PermissionType answered, bool) {
            if (answered == m_type)
                updateStatus();
        });
    }
    updateStatus();
}

QString PermissionHelpView::statusText() const { return m_status->text(); }

void PermissionHelpView::updateStatus()
{
    if (!m_manager) {
        m_status->setText(QString());
        return;
    }
    QPalette pal = m_status->palette();
    if (m_manager->has(m_type)) {
        m_status->setText(QStringLiteral("Granted"));
        pal.setColor(QPalette::WindowText, Theme::themeSuccess());
    } else {
        const QString why = m_manager->problem(m_type);
        m_status->setText(why.isEmpty() ? QStringLiteral("Not granted") : QStringLiteral("Not granted: ") + why);
        pal.setColor(QPalette::WindowText, Theme::themeWarning());
    }
    m_status->setPalette(pal);
}

#include "moc_PermissionHelpView.cpp"

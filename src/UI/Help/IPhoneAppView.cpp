#include "UI/Help/IPhoneAppView.h"
#include "UI/Kit/SettingsTable.h"

#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "UI/Help/HelpWidgets.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QList<IPhoneAppView::Feature> IPhoneAppView::features()
{
    return {
        {QStringLiteral("⌨"), QStringLiteral("Dictate into any app"), QStringLiteral("Its keyboard types what you say into any other app on the phone.")},
        {QStringLiteral("〰"), QStringLiteral("Get notes from every meeting"), QStringLiteral("Record meetings and lectures and get the transcript, a summary and action items.")},
        {QStringLiteral("▭"), QStringLiteral("Turn lectures into flashcards"), QStringLiteral("Recordings become flashcards and quizzes to study with.")},
        {QStringLiteral("⌚"), QStringLiteral("Record from your wrist"), QStringLiteral("Start and pause a recording from your watch.")},
        {QStringLiteral("📖"), QStringLiteral("Teach it your words once"),
         QStringLiteral("Names and terms you add on the phone are used by the phone app.")},
        {QStringLiteral("🛡"), QStringLiteral("Transcribed on your iPhone"), QStringLiteral("Speech recognition runs offline on the phone itself.")},
    };
}

IPhoneAppView::IPhoneAppView(const QString& smartLink, QWidget* parent)
    : QWidget(parent), m_link(IPhoneAppLink::url(smartLink, QLatin1String(IPhoneAppLink::kPageCardPlacement)))
{
    HelpWidgets::useThemeBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setMaximumWidth(900);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(32);

    auto* top = new QHBoxLayout;
    top->setSpacing(32);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(HelpWidgets::label(QStringLiteral("Quorvel for iPhone"), Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()));
    texts->addWidget(HelpWidgets::label(QStringLiteral("Capture an idea on your walk with the phone app. It keeps its own notes, dictionary and settings; "
                                                       "on Linux nothing passes between the phone and this computer. You don't need a Quorvel account."),
                                        Theme::font(14, QFont::Normal), Theme::themeTextSecondary()));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(12);
    if (m_link.isValid()) {
        m_open = new StyledButton(QStringLiteral("Open in App Store ↗"), PrimaryButtonStyle{});
        const QUrl link = m_link;
        connect(m_open, &QPushButton::clicked, this, [link] { QDesktopServices::openUrl(link); });
        buttonRow->addWidget(m_open);
        buttonRow->addWidget(HelpWidgets::label(QStringLiteral("Free to try · iOS 26 or later"), Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6)));
    } else {
        QLabel* none = HelpWidgets::label(IPhoneAppLink::noStoreLinkText(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary());
        none->setObjectName(QStringLiteral("noStoreLink"));
        buttonRow->addWidget(none, 1);
    }
    buttonRow->addStretch(1);
    texts->addSpacing(8);
    texts->addLayout(buttonRow);
    texts->addStretch(1);
    auto* textBox = new QWidget;
    textBox->setLayout(texts);
    textBox->setMaximumWidth(460);
    top->addWidget(textBox, 1);
    auto* codeColumn = new QVBoxLayout;
    codeColumn->setSpacing(8);
    m_qr = new IPhoneAppQRCode(m_link, 150);
    codeColumn->addWidget(m_qr, 0, Qt::AlignHCenter);
    QLabel* scan = HelpWidgets::label(QStringLiteral("Scan with your iPhone camera"), Theme::font(11, QFont::Normal), Theme::themeTextSecondary());
    scan->setAlignment(Qt::AlignCenter);
    codeColumn->addWidget(scan);
    // Without a link there is nothing to scan: the text beside says so.
    m_qr->setVisible(m_link.isValid());
    scan->setVisible(m_link.isValid());
    codeColumn->addStretch(1);
    top->addLayout(codeColumn);
    column->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(24);
    const QList<Feature> list = features();
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel* icon = HelpWidgets::label(list[i].symbol, Theme::font(18, QFont::Normal), Color::accent());
        icon->setFixedWidth(38); // the widest glyph (⌨) in the fallback symbol font
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(4);
        words->addWidget(HelpWidgets::label(list[i].title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()));
        words->addWidget(HelpWidgets::label(list[i].body, Theme::font(13, QFont::Normal), Theme::themeTextSecondary()));
        row->addLayout(words, 1);
        grid->addLayout(row, int(i / 2), int(i % 2));
    }
    column->addLayout(grid);
    column->addStretch(1);
    QScrollArea* scroll = HelpWidgets::scrollArea(body);
    outer->addWidget(scroll);
}

IPhoneAppSidebarCard::IPhoneAppSidebarCard(SettingsStore& settings, std::function<void()> onLearnMore, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 8);
    m_card = new LayoutButton;
    m_card->setObjectName(QStringLiteral("phoneCard"));
    m_card->setFlat(true);
    m_card->setCursor(Qt::PointingHandCursor);
    m_card->setAccessibleName(QStringLiteral("Quorvel on iPhone"));
    const QColor accent = Color::accent();
    m_card->setStyleSheet(QStringLiteral("#phoneCard { background: rgba(%1,%2,%3,20); border-radius: 12px; text-align: left; } #phoneCard:hover { background: rgba(%1,%2,%3,38); }")
                              .arg(accent.red()).arg(accent.green()).arg(accent.blue()));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    QLabel* title = HelpWidgets::label(QStringLiteral("📱 Quorvel on iPhone"), Theme::font(12, QFont::DemiBold), Theme::themeTextPrimary());
    QLabel* text = HelpWidgets::label(QStringLiteral("Dictate in any iPhone app. Sync with this computer is not available on Linux."), Theme::font(11, QFont::Normal), Theme::themeTextSecondary());
    QLabel* more = HelpWidgets::label(QStringLiteral("Learn more"), Theme::font(11, QFont::Medium), accent);
    // The card's style sheet hides the palette from its labels: they carry their colours themselves.
    title->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeTextPrimary().name()));
    text->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeTextSecondary().name()));
    more->setStyleSheet(QStringLiteral("color: %1").arg(accent.name()));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addWidget(text);
    column->addWidget(more);
    for (QLabel* label : {title, text, more})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close = new QPushButton(QStringLiteral("✕"), m_card);
    titleRow->addWidget(m_close, 0, Qt::AlignTop);
    layout->addWidget(m_card);
    m_close->setFlat(true);
    m_close->setFixedSize(24, 24);
    m_close->setToolTip(QStringLiteral("Hide"));
    m_close->setAccessibleName(QStringLiteral("Hide iPhone app card"));
    connect(m_card, &QPushButton::clicked, this, [onLearnMore] {
        if (onLearnMore)
            onLearnMore();
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_settings.set(Settings::iPhonePromoCardDismissed, true);
        hide();
    });
    if (isDismissed())
        setVisible(false);
}

bool IPhoneAppSidebarCard::isDismissed() const
{
    return m_settings.value(Settings::iPhonePromoCardDismissed);
}

void IPhoneAppSidebarCard::setVisible(bool visible)
{
    QWidget::setVisible(visible && !isDismissed());
}

#include "moc_IPhoneAppView.cpp"

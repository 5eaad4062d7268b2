#include "UI/ImageGenerator/ImageGeneratorPanelView.h"

#include "Base/Theme.h"
#include "TextProcessing/ImageGeneratorViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name()));
    return label;
}
}

ImageGeneratorPanelView::ImageGeneratorPanelView(ImageGeneratorViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedWidth(400);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::themeBackground());
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Generate Image"));
    title->setFont(Theme::themeTitle2());
    header->addWidget(title);
    header->addStretch();
    auto* close = new StyledButton(QStringLiteral("\u2715"), GhostButtonStyle{});
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    header->addWidget(close);
    column->addLayout(header);

    auto* promptBox = new QVBoxLayout;
    promptBox->setSpacing(4);
    promptBox->addWidget(caption(QStringLiteral("Prompt")));
    m_prompt = new QLineEdit(model->prompt);
    m_prompt->setPlaceholderText(QStringLiteral("Describe the image..."));
    connect(m_prompt, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->prompt = text;
        refresh();
    });
    promptBox->addWidget(m_prompt);
    column->addLayout(promptBox);

    auto* styleBox = new QVBoxLayout;
    styleBox->setSpacing(8);
    styleBox->addWidget(caption(QStringLiteral("Style")));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (ImageStyle style : ImageStyles::allCases()) {
        auto* chip = new QPushButton(ImageStyles::rawValue(style));
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, style] {
            m_model->selectedStyle = style;
            refresh();
        });
        chips->addWidget(chip, 1);
        m_chips << chip;
    }
    styleBox->addLayout(chips);
    column->addLayout(styleBox);

    m_preview = new QLabel;
    m_preview->setFixedHeight(200);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setWordWrap(true);
    m_preview->setStyleSheet(QStringLiteral("background: rgba(0,0,0,13); border-radius: 12px; color: %1;")
                                 .arg(Theme::themeTextSecondary().name()));
    column->addWidget(m_preview);

    m_error = new QLabel;
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeError().name()));
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_refine = new StyledButton(QStringLiteral("Refine in Playground..."), SecondaryButtonStyle{});
    m_refine->setEnabled(ImageGeneratorViewModel::playgroundAvailable());
    m_refine->setToolTip(QStringLiteral("No on-device image generator is available on this system."));
    // On its own row: the panel is too narrow for all three at the theme's button size.
    auto* refineRow = new QHBoxLayout;
    refineRow->addWidget(m_refine);
    refineRow->addStretch();
    column->addLayout(refineRow);
    buttons->addStretch();
    m_generate = new StyledButton(QStringLiteral("Generate"), SecondaryButtonStyle{});
    connect(m_generate, &QPushButton::clicked, this, [this] { m_model->generate(); });
    buttons->addWidget(m_generate);
    m_insert = new StyledButton(QStringLiteral("Insert"), PrimaryButtonStyle{});
    connect(m_insert, &QPushButton::clicked, this, [this] {
        // The paste outlives the panel: it follows once the panel has gone or the target app is forward.
        if (m_model->insertImage() && onDismiss)
            onDismiss();
    });
    buttons->addWidget(m_insert);
    column->addLayout(buttons);

    connect(model, &ImageGeneratorViewModel::changed, this, &ImageGeneratorPanelView::refresh);
    refresh();
}

void ImageGeneratorPanelView::refresh()
{
    const auto styles = ImageStyles::allCases();
    const QColor accent = Color::accent();
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = styles[i] == m_model->selectedStyle;
        m_chips[i]->setChecked(selected);
        m_chips[i]->setStyleSheet(selected ? QStringLiteral("padding: 8px; border-radius: 8px; border: 1px solid %1; background: rgba(%2,%3,%4,51);")
                                                 .arg(accent.name()).arg(accent.red()).arg(accent.green()).arg(accent.blue())
                                           : QStringLiteral("padding: 8px; border-radius: 8px; border: 1px solid rgba(128,128,128,77); background: transparent;"));
    }
    if (const auto& image = m_model->generatedImage()) {
        m_preview->setPixmap(QPixmap::fromImage(image->scaledToHeight(190, Qt::SmoothTransformation)));
    } else {
        m_preview->setPixmap({});
        m_preview->setText(m_model->isGenerating() ? m_model->generationProgress() : QStringLiteral("Click Generate to create image"));
    }
    m_error->setText(m_model->errorMessage().value_or(QString()));
    m_error->setVisible(m_model->errorMessage().has_value());
    m_generate->setEnabled(!m_model->isGenerating() && !m_model->prompt.isEmpty());
    m_insert->setEnabled(m_model->generatedImage().has_value());
}

#include "moc_ImageGeneratorPanelView.cpp"

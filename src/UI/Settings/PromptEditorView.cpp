#include "UI/Settings/PromptEditorView.h"

#include "Base/Theme.h"
#include "Platform/TextUnits.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

int PromptEditorView::characterCount(const QString& text) { return int(TextUnits::graphemeCount(text)); }

PromptEditorView::PromptEditorView(const QString& title, QString prompt, QString defaultPrompt, std::function<void(const QString&)> write,
                                   QWidget* parent)
    : QDialog(parent), m_default(std::move(defaultPrompt)), m_write(std::move(write))
{
    setObjectName(QStringLiteral("promptEditor"));
    setWindowTitle(title);
    resize(500, 400);
    setMinimumSize(450, 350);
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(ScreenWidgets::text(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    header->addStretch();
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));
    column->addWidget(ScreenWidgets::text(QStringLiteral("Customize the prompt used for text processing:"), Theme::font(12, QFont::Medium),
                                          Theme::themeTextSecondary(), this));
    m_editor = new QPlainTextEdit(prompt, this);
    m_editor->setFont(Theme::font(12, QFont::Normal, Theme::FontDesign::Monospaced));
    m_editor->setMinimumHeight(200);
    m_editor->setAccessibleName(QStringLiteral("AI prompt text editor"));
    column->addWidget(m_editor, 1);
    auto* footer = new QHBoxLayout;
    auto* reset = new QPushButton(QStringLiteral("Reset to Default"), this);
    connect(reset, &QPushButton::clicked, this, &PromptEditorView::resetToDefault);
    footer->addWidget(reset);
    footer->addStretch();
    m_count = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), this);
    footer->addWidget(m_count);
    column->addLayout(footer);
    auto update = [this] { m_count->setText(QStringLiteral("%1 characters").arg(characterCount(m_editor->toPlainText()))); };
    update();
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this, update] {
        update();
        if (m_write)
            m_write(m_editor->toPlainText());
    });
}

void PromptEditorView::resetToDefault() { m_editor->setPlainText(m_default); }

#include "moc_PromptEditorView.cpp"

#include "UI/Settings/ContextSuggestionSheet.h"

#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ContextSuggestionSheet::ContextSuggestionSheet(const QString& currentContext, const QString& suggestedContext,
                                               std::function<void(const QString&)> onAccept, std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("contextSuggestion"));
    setWindowTitle(QStringLiteral("Suggested Context Update"));
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    column->addWidget(ScreenWidgets::text(QStringLiteral("Suggested Context Update"), Theme::font(18, QFont::DemiBold, Theme::FontDesign::Rounded),
                                          Theme::themeTextPrimary(), this));
    column->addWidget(ScreenWidgets::text(QStringLiteral("Based on your recent dictations, here's a suggested profile:"),
                                          Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this));
    if (!currentContext.isEmpty()) {
        auto* current = new QVBoxLayout;
        current->setSpacing(8);
        current->addWidget(ScreenWidgets::text(QStringLiteral("Current:"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
        QLabel* text = ScreenWidgets::text(currentContext, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), this);
        text->setObjectName(QStringLiteral("currentContext"));
        text->setWordWrap(true);
        text->setMargin(12);
        current->addWidget(text);
        column->addLayout(current);
    }
    auto* suggested = new QVBoxLayout;
    suggested->setSpacing(8);
    suggested->addWidget(ScreenWidgets::text(QStringLiteral("Suggested:"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    m_edited = new QPlainTextEdit(suggestedContext, this);
    m_edited->setFont(Theme::font(14, QFont::Normal));
    m_edited->setMinimumHeight(80);
    m_edited->setMaximumHeight(120);
    suggested->addWidget(m_edited);
    column->addLayout(suggested);
    column->addWidget(ScreenWidgets::text(QStringLiteral("You can edit the suggestion before accepting."), Theme::font(12, QFont::Medium),
                                          Theme::themeTextSecondary(), this));
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    auto* acceptButton = new QPushButton(QStringLiteral("Accept"), this);
    acceptButton->setDefault(true);
    buttons->addWidget(acceptButton);
    column->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, [this, onDismiss] {
        if (onDismiss)
            onDismiss();
        reject();
    });
    connect(acceptButton, &QPushButton::clicked, this, [this, onAccept] {
        if (onAccept)
            onAccept(m_edited->toPlainText());
        QDialog::accept();
    });
}

#include "moc_ContextSuggestionSheet.cpp"

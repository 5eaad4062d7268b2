#include "UI/Assistant/MessageDraftWindow.h"

#include "Base/Theme.h"
#include "UI/Assistant/HoverButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

MessageDraftWindow::MessageDraftWindow(const QString& text, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Message draft"));
    setObjectName(QStringLiteral("MessageDraftWindow"));
    resize(440, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* intro = new QLabel(QStringLiteral("Finish the message, copy it and send it from the app you use. Quorvel never sends it."), this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name()));
    layout->addWidget(intro);
    m_editor = new QPlainTextEdit(text, this);
    m_editor->setAccessibleName(QStringLiteral("Draft text"));
    layout->addWidget(m_editor, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new HoverButton(QStringLiteral("Close"), QStringLiteral("xmark"), false, false, [this] { close(); }, this));
    buttons->addWidget(new HoverButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), true, false, [this] { copyDraft(); }, this));
    layout->addLayout(buttons);
}

QString MessageDraftWindow::draftText() const { return m_editor->toPlainText(); }

void MessageDraftWindow::copyDraft() { QGuiApplication::clipboard()->setText(draftText()); }

#include "moc_MessageDraftWindow.cpp"

#include "UI/Notes/NoteCompanions.h"

#include "Base/Theme.h"
#include "Base/WindowRegistry.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace NoteCompanions {

QWidget* makeStudyPanel(const QString& noteId, QWidget* parent)
{
    Q_UNUSED(noteId);
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(12);
    column->addWidget(ScreenWidgets::symbol(QStringLiteral("book.pages"), Theme::themeTextTertiary(), 36, panel), 0, Qt::AlignHCenter);
    auto* text = ScreenWidgets::text(QStringLiteral("Study tools are not in this build yet."), Theme::themeBody(), Theme::themeTextSecondary(), panel);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    return panel;
}

bool openCanvas(const QString& noteId, QString* message)
{
    WindowRegistry& windows = WindowRegistry::shared();
    if (!windows.isRegistered(QStringLiteral("canvas"))) {
        if (message)
            *message = QStringLiteral("The canvas is not in this build yet.");
        return false;
    }
    windows.open(QStringLiteral("canvas"), noteId);
    return true;
}

}

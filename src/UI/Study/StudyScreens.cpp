#include "UI/Study/StudyScreens.h"

#include "Base/Theme.h"
#include "Base/WindowRegistry.h"
#include "Notes/NoteStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Study/StudyToolsPanel.h"
#include "UI/Study/StudyWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

static void initStudyIcons() { Q_INIT_RESOURCE(studyicons); }

namespace StudyScreens {

std::function<QWidget*(qint64, QWidget*)> panelFactory()
{
    initStudyIcons();
    return [](qint64 persistentId, QWidget* parent) -> QWidget* { return new StudyToolsPanel(persistentId, StudyScreenServices::shared(), parent); };
}

QWidget* makeCanvasPlaceholder(NoteStore& store, const QString& noteId, bool classic)
{
    initStudyIcons();
    auto* window = new QWidget;
    window->setWindowTitle(classic ? QStringLiteral("Canvas (classic)") : QStringLiteral("Canvas"));
    window->setMinimumSize(700, 500);
    window->resize(1100, 740);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(12);
    column->addStretch(1);
    std::optional<Meeting> found;
    for (const Meeting& note : store.notes())
        if (note.id == noteId)
            found = note;
    column->addWidget(ScreenWidgets::symbol(classic ? QStringLiteral("rectangle.3.group") : QStringLiteral("scribble.variable"), Theme::themeTextTertiary(), 40, window),
                      0, Qt::AlignHCenter);
    if (!found) {
        column->addWidget(StudyLook::label(QStringLiteral("Canvas not found"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), window),
                          0, Qt::AlignHCenter);
    } else {
        auto* title = ScreenWidgets::text(found->title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), window);
        title->setObjectName(QStringLiteral("canvasNoteTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        column->addWidget(title);
        auto* text = ScreenWidgets::text(QStringLiteral("The canvas is not in this build yet: this note's canvas and diagram editor come with a later build."),
                                         Theme::font(13, QFont::Normal), Theme::themeTextSecondary(), window);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addStretch(1);
    return window;
}

void installCanvasWindows()
{
    WindowRegistry& windows = WindowRegistry::shared();
    windows.registerWindow(QStringLiteral("canvas"), QStringLiteral("Canvas"), [](const QString& noteId) { return makeCanvasPlaceholder(NoteStore::shared(), noteId, false); });
    windows.registerWindow(QStringLiteral("canvas-classic"), QStringLiteral("Canvas (classic)"),
                           [](const QString& noteId) { return makeCanvasPlaceholder(NoteStore::shared(), noteId, true); });
}

}

#include "UI/Canvas/CanvasScreenServices.h"

#include "Base/WindowRegistry.h"
#include "Canvas/CanvasAIPort.h"
#include "Documents/Library/DocumentManager.h"
#include "Documents/Parsing/DocumentParsers.h"
#include "Notes/NoteStore.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Store/PersistenceReadiness.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

CanvasScreenServices CanvasScreenServices::shared()
{
    CanvasScreenServices s;
    s.store = &NoteStore::shared();
    s.documents = &DocumentManager::shared();
    s.ai = &StudyCanvasAI::shared();
    s.openWindow = [](const QString& identifier, const QString& noteId) { WindowRegistry::shared().open(identifier, noteId); };
    s.pickImportFile = [](QWidget* parent) {
        QFileDialog dialog(parent, QStringLiteral("Import Document"), AppPaths::documentsFolder());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(DocumentParserFactory::supportedNameFilters());
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
    };
    s.pickExportFile = [](QWidget* parent, const QString& proposedName) {
        QFileDialog dialog(parent, QString(), AppPaths::documentsFolder(), QStringLiteral("Plain text (*.md *.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("md"));
        dialog.selectFile(proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    s.confirm = [](QWidget* parent, const QString& title, const QString& text, const QString& confirmLabel) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        QPushButton* go = box.addButton(confirmLabel, QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == go;
    };
    s.alert = [](QWidget* parent, const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, parent);
        box.exec();
    };
    s.whenStoreReady = [](std::function<void()> then) { PersistenceReadiness::shared().waitUntilReady(std::move(then)); };
    s.now = [] { return Clock::shared().now(); };
    return s;
}

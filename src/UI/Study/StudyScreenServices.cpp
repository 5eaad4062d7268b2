#include "UI/Study/StudyScreenServices.h"

#include "Base/WindowRegistry.h"
#include "Notes/NoteStore.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Study/StudyToolGenerations.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

StudyScreenServices StudyScreenServices::shared()
{
    StudyScreenServices s;
    s.store = &NoteStore::shared();
    s.generations = &StudyToolGenerations::shared();
    s.openWindow = [](const QString& identifier, const QString& noteId) { WindowRegistry::shared().open(identifier, noteId); };
    s.confirm = [](QWidget* parent, const QString& title, const QString& text, const QString& confirmLabel) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        QPushButton* replace = box.addButton(confirmLabel, QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == replace;
    };
    s.choosePackagePath = [](QWidget* parent, const QString& proposedName) {
        QFileDialog dialog(parent, QStringLiteral("Export Anki Package"), AppPaths::documentsFolder(), QStringLiteral("Anki package (*.apkg)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("apkg"));
        dialog.selectFile(proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    s.alert = [](QWidget* parent, const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, parent);
        box.exec();
    };
    s.present = [](QDialog* sheet) {
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
    };
    s.copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    s.now = [] { return Clock::shared().now(); };
    return s;
}

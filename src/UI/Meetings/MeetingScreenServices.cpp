#include "UI/Meetings/MeetingScreenServices.h"
#include "Platform/AppPaths.h"

#include "Base/FileSaveManager.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingStorage.h"
#include "Platform/SettingsStore.h"
#include "System/PermissionsManager.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/Meetings/MeetingScreenRules.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

MeetingScreenServices MeetingScreenServices::shared()
{
    MeetingScreenServices s;
    s.recorder = &MeetingRecorder::shared();
    s.processor = &MeetingProcessor::shared();
    s.storage = &MeetingStorage::shared();
    s.projects = &ProjectManager::shared();
    s.settings = &SettingsStore::shared();
    s.chooseImportFile = [](QWidget* parent) -> std::optional<QString> {
        QFileDialog dialog(parent, QStringLiteral("Import Audio File"), AppPaths::documentsFolder());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(MeetingScreenRules::importFilters());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    s.chooseSavePath = [](QWidget* parent, const QString& name) -> std::optional<QString> {
        QFileDialog dialog(parent, QStringLiteral("Save"), AppPaths::documentsFolder());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    s.chooseExportFolder = [](QWidget* parent) -> std::optional<QString> {
        QFileDialog dialog(parent, QStringLiteral("Export Meeting"), AppPaths::documentsFolder());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export Here"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    s.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    s.reveal = &FileSaveManager::revealInFinder;
    MeetingRecorder* recorder = s.recorder;
    s.probeSystemAudio = recorder->systemAudioProbe();
    s.probeMicrophone = recorder->microphoneProbe();
    s.openPermissionHelp = [](bool systemAudio) {
        PermissionsManager::shared().openSettings(systemAudio ? PermissionType::screenRecording : PermissionType::microphone);
    };
    s.confirm = [](QWidget* parent, const QString& title, const QString& message, const QString& confirm) {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
        QPushButton* yes = box.addButton(confirm, QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == yes;
    };
    return s;
}

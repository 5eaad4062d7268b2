#pragma once
// The world of the voice tabs' tests: an app state over an in-memory store (the app tests'
// AppStateWorld, with the state's own read-aloud engine), screen services that record what the
// tabs ask of the desktop, and small helpers to find what a tab shows.

#include "App/AppStateFixture.h"
#include "State/AppState.h"
#include "UI/Kit/ScreenServices.h"
#include "UI/MainWindow/ReadAloudView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QUrl>

struct DesktopCalls {
    QStringList calls;
    /// What the save dialog answers (none: cancelled).
    std::optional<QString> savePath;
    QString readAloudBinding = QStringLiteral("Super+Shift+S");
    QList<QUrl> opened;

    ScreenServices services()
    {
        ScreenServices s;
        s.readAloudShortcut = [this] { return readAloudBinding; };
        s.revealFile = [this](const QString& path) { calls << "reveal:" + path; };
        s.chooseSavePath = [this](const QString& title, const QString& name, const QStringList&) {
            calls << "save:" + title + ":" + name;
            return savePath;
        };
        s.openUrl = [this](const QUrl& url) { opened << url; };
        return s;
    }
};

/// The menu's rows as "text|data|enabled" (section headers have no data).
inline QStringList menuRows(const QComboBox* menu)
{
    QStringList out;
    const auto* model = qobject_cast<const QStandardItemModel*>(menu->model());
    for (int i = 0; i < menu->count(); ++i) {
        const bool enabled = model ? model->item(i)->isEnabled() : true;
        out << QStringLiteral("%1|%2|%3").arg(menu->itemText(i), menu->itemData(i).toString(), enabled ? "on" : "off");
    }
    return out;
}

/// The message box shown by `parent` whose title is `title`, or none.
inline QMessageBox* shownBox(const QWidget* parent, const QString& title)
{
    for (QMessageBox* box : parent->findChildren<QMessageBox*>())
        if (box->isVisible() && box->windowTitle() == title)
            return box;
    return nullptr;
}

inline QAbstractButton* boxButton(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (QString(b->text()).replace("&&", "&") == text || QString(b->text()).remove('&') == text)
            return b;
    return nullptr;
}

/// What the Read Aloud tab is handed of the state (the shell's table does the same).
inline ReadAloudView::Dependencies readAloudTab(AppState& s)
{
    return {s.readAloudStatus(), s.voiceLibrary(), s.modelSelection(), s.dictationStatus(), s.windowState(), s};
}

/// Runs what is queued (deferred deletes too).
inline void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

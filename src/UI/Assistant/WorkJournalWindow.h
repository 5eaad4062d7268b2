#pragma once
// The Work Journal window: the switch (through the enable sheet), what is captured and where,
// Pause/Resume, Summarize now, Delete journal, the excluded apps, and the timeline of days and
// hours. It owns no journal logic: it shows the settings, store and sampler and calls them.

#include <QDateTime>
#include <QDialog>
#include <QWidget>
#include <functional>

#include "Assistant/WorkJournalTimeline.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;
class WorkJournalSettings;
class WorkJournalStore;
class WorkJournalSampler;

/// The box that says what is captured, once a minute, what never is, and where it is kept.
class WorkJournalCaptureDisclosure : public QWidget {
    Q_OBJECT
public:
    explicit WorkJournalCaptureDisclosure(const QString& directory, QWidget* parent = nullptr);
    /// The folder with the home folder shown as "~".
    static QString displayPath(const QString& directory, const QString& home);
    static QString storageText(const QString& directory, const QString& home);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Asked each time the user turns the journal on.
class WorkJournalEnableSheet : public QDialog {
    Q_OBJECT
public:
    WorkJournalEnableSheet(const QString& directory, std::function<void(bool)> onDone, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(bool)> m_onDone;
    bool m_done = false;
};

/// "Excluded apps": the fixed note, the user's list with Remove, and a menu of open apps.
class WorkJournalExclusionsView : public QWidget {
    Q_OBJECT
public:
    struct RunningApp {
        QString name;
        QString bundleID;
        bool operator==(const RunningApp&) const = default;
    };
    static constexpr const char* alwaysExcludedNote =
        "Always excluded: 1Password, Bitwarden, Enpass, KeePassXC, Secrets and your keyring manager.";
    /// The open apps that can still be excluded, sorted by name without regard to case.
    static QList<RunningApp> excludableApps(const QList<RunningApp>& running, const QStringList& userList, const QString& ownID);
    /// An excluded id's name: its desktop file's name without ".app", else the id itself.
    static QString displayName(const QString& bundleID);

    WorkJournalExclusionsView(WorkJournalSettings& settings, std::function<QList<RunningApp>()> runningApps = {},
                              QWidget* parent = nullptr);

private:
    void rebuild();
    WorkJournalSettings& m_settings;
    std::function<QList<RunningApp>()> m_runningApps;
    QVBoxLayout* m_rows = nullptr;
};

class WorkJournalWindow : public QWidget {
    Q_OBJECT
public:
    WorkJournalWindow(WorkJournalSettings& settings, WorkJournalStore& store, WorkJournalSampler& sampler, QWidget* parent = nullptr);
    /// Registers the "work-journal" window (600 by 700, at least 520 by 520) on the shared objects.
    static void registerWindow();

    static QString statusLine(bool enabled, bool paused, const std::optional<QDateTime>& lastSampleAt, const QLocale& locale,
                              const QTimeZone& zone);
    /// The spoken description of one hour row.
    static QString hourDescription(const WorkJournalTimeline::Hour& hour, const QLocale& locale, const QTimeZone& zone);
    WorkJournalTimeline timeline() const;
    void setNow(const QDateTime& now);

    /// The delete confirmation answers through this (tests answer it without a dialog).
    std::function<bool()> confirmDelete;
    /// The enable sheet is shown through this (tests finish it without a dialog).
    std::function<void(std::function<void(bool)>)> presentEnableSheet;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildTimeline();
    /// Asks the accessibility bus whether it is on, off the main thread; the note follows.
    void checkAccessibility();

    WorkJournalSettings& m_settings;
    WorkJournalStore& m_store;
    WorkJournalSampler& m_sampler;
    QDateTime m_now;
    QLabel* m_status = nullptr;
    QCheckBox* m_toggle = nullptr;
    QLabel* m_accessNote = nullptr;
    bool m_accessibilityMissing = false; ///< as the last answer of the accessibility bus said
    QLabel* m_error = nullptr;
    QWidget* m_buttons = nullptr;
    QVBoxLayout* m_timeline = nullptr;
};

#pragma once
// Notices of what is missing before a feature can work: one row per missing permission with an
// "Enable" button (`PermissionBanner`, `DictationPermissionRow`), and the progress of a model that
// is downloading or loading (`ModelDownloadBanner`).

#include <QFrame>
#include <functional>

class QLabel;
class QProgressBar;

class DictationPermissionRow : public QFrame {
    Q_OBJECT
public:
    DictationPermissionRow(const QString& icon, const QString& title, const QString& description, std::function<void()> onEnable,
                           QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

class DesktopSession;

class PermissionBanner : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString icon;
        QString title;
        QString description;
        enum class Action { requestMicrophone, requestAccessibility, openInputMonitoring } action;
    };
    /// The rows for the missing permissions, microphone first, as they read on `session` (this
    /// one unless given).
    static QList<Row> rows(bool hasMic, bool hasAccessibility, bool hasInputMonitoring);
    static QList<Row> rows(bool hasMic, bool hasAccessibility, bool hasInputMonitoring, const DesktopSession& session);

    struct Actions {
        std::function<void()> requestMicrophone;
        std::function<void()> requestAccessibility;
        std::function<void()> openInputMonitoringSettings;
    };
    PermissionBanner(bool hasMic, bool hasAccessibility, bool hasInputMonitoring, Actions actions, QWidget* parent = nullptr);
    QList<DictationPermissionRow*> rowWidgets() const;
};

class ModelDownloadBanner : public QFrame {
    Q_OBJECT
public:
    /// The whole percentage, cut toward zero ("99%" for 0.999); out-of-range values are held
    /// to 0...100.
    static QString percentText(double progress);
    static QString statusText(const QString& status);

    ModelDownloadBanner(const QString& status, double progress, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

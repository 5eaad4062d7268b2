#pragma once
// Which note's scene the diagram page shows, and a short window after each load in which the
// page's reports are dropped: the page answers every scene the app loads with a report of it,
// and that echo must not be saved as the user's change.

#include <QDateTime>
#include <QString>
#include <optional>

class Clock;

class ExcalidrawDocumentSyncController {
public:
    /// The window every load opens.
    static constexpr double windowSeconds = 0.8;

    /// `clock` (the shared clock when null) must outlive the controller.
    explicit ExcalidrawDocumentSyncController(Clock* clock = nullptr);

    const std::optional<QString>& loadedNoteID() const { return m_loadedNoteID; }
    const QDateTime& suppressUntil() const { return m_suppressUntil; }
    QDateTime now() const;

    /// A scene of `noteID` was loaded: reports are dropped for `seconds`.
    void markLoaded(const QString& noteID, double seconds);
    /// Whether a report for `noteID` arriving now is the user's change (it closes the window).
    bool acceptReport(const QString& noteID);

private:
    Clock* m_clock;
    std::optional<QString> m_loadedNoteID;
    QDateTime m_suppressUntil;
};

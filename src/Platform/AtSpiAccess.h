#pragma once
// Reading other apps' accessible elements over AT-SPI2 (libatspi). On the accessibility thread
// only (Platform/AtSpiThread): libatspi is not thread-safe, and every call here is a synchronous
// D-Bus call bounded by a 1 s timeout. A read asked on another thread is sent to the accessibility
// thread and waited for (Platform/AtSpiForward.h). An element may be copied, kept and dropped on
// any thread: its last reference is given back on the accessibility thread.
//
// Offsets: AT-SPI defines text offsets in code points, but Qt apps report UTF-16 units. The
// unit is detected per application (by comparing the character count with the text's code-point
// and UTF-16 lengths) and everything handed out here is already in UTF-16 indices of the
// element's whole text (QString indices).

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class AtSpiElement {
public:
    AtSpiElement() = default;
    /// Takes over one reference of a libatspi AtspiAccessible (may be null).
    static AtSpiElement adopt(void* accessible);
    AtSpiElement(const AtSpiElement& other);
    AtSpiElement& operator=(const AtSpiElement& other);
    AtSpiElement(AtSpiElement&& other) noexcept;
    AtSpiElement& operator=(AtSpiElement&& other) noexcept;
    ~AtSpiElement();

    bool isNull() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const AtSpiElement& other) const { return m_object == other.m_object; }

    /// The role name AT-SPI gives ("entry", "text", "push button", "frame"...), or "?".
    QString roleName() const;
    QString localizedRoleName() const;
    QString name() const;
    QString description() const;
    QString toolkitName() const;
    /// The process the element belongs to (asked once per element, then remembered).
    qint64 processId() const;
    QHash<QString, QString> attributes() const;
    /// A document attribute (the Document interface), e.g. "DocURL".
    QString documentAttribute(const QString& name) const;

    bool isFocused() const;
    bool isEditable() const;
    bool isMultiLine() const;
    bool isShowing() const;
    bool isActive() const;
    bool isPasswordField() const;

    AtSpiElement parent() const;
    int childCount() const;
    AtSpiElement child(int index) const;

    /// Text interface. The whole text, or none when the element has no text interface.
    bool hasText() const;
    std::optional<QString> text() const;

    /// What the text reads as, with offsets already converted to UTF-16 indices of `text`.
    struct TextState {
        QString text;
        qsizetype caret = 0;          ///< UTF-16 index of the caret
        qsizetype selectionStart = 0; ///< UTF-16 index; equals the caret when nothing is selected
        qsizetype selectionEnd = 0;
        bool hasSelection() const { return selectionEnd > selectionStart; }
    };
    std::optional<TextState> textState() const;
    /// The first selection of the text. A field longer than `maxLength` is never read whole:
    /// its selection is asked for by its offsets and read alone, only where it is at most
    /// `maxLength` UTF-16 units long (`tooLong` otherwise, nothing of it read). An empty text where
    /// nothing is selected; none without a text interface or an answer.
    struct SelectedText {
        QString text;
        bool tooLong = false;
    };
    std::optional<SelectedText> selectedText(qsizetype maxLength) const;
    /// Selects the UTF-16 range [start, end) of the element's text (converted to the app's
    /// offset unit). False when the element has no text or the app refuses.
    bool setSelection(qsizetype start, qsizetype end) const;

    /// Where the first selection of the text is on screen (desktop coordinates, y down), or
    /// none without a text, a selection or an answer.
    std::optional<QRect> selectionExtents() const;
    /// The element's own rectangle on screen, or none.
    std::optional<QRect> extents() const;

    void* raw() const { return m_object; }

private:
    void* m_object = nullptr;
    mutable qint64 m_processId = 0; ///< 0 until asked
};

namespace AtSpiAccess {
enum class OffsetUnit { codePoints, utf16 };

/// Empty when the accessibility bus is reachable and switched on; else what is wrong.
QString busProblem();
/// Initialises libatspi once (1 s timeout per call), on the accessibility thread. False when
/// the bus is not reachable (asked again after a while).
bool ensureInitialised();

/// The accessible application of the process, or null. A Chromium-based app found for the
/// first time is asked to open its windows' tree (it shows none until a client asks).
AtSpiElement applicationForPid(qint64 pid);
/// Looks the process's application up on the accessibility thread without waiting for the
/// answer (any thread), so that a read a moment later finds a Chromium-based app's fields.
void prepareApplication(qint64 pid);
/// The focused element inside the application (its active window first), or null.
AtSpiElement focusedElement(const AtSpiElement& application, int nodeBudget = 1500);

/// The focused element of the process's application: the one found last when it still says
/// it is focused (one bus call), else looked for as `focusedElement` does.
AtSpiElement focusedElementForPid(qint64 pid, int nodeBudget = 1500);

/// The element `focusedElementForPid` found last for the process, unchecked (no bus call): a
/// caller that asks for its states together with other reads checks it in the same turn.
AtSpiElement lastFocusedElementForPid(qint64 pid);

/// The unit the application counts text offsets in, learned from one of its texts.
OffsetUnit offsetUnit(const AtSpiElement& element, const QString& text, int characterCount);
/// An offset in `unit` as a UTF-16 index of `text` (clamped to the text).
qsizetype toUtf16(const QString& text, int offset, OffsetUnit unit);
/// A UTF-16 index of `text` as an offset in `unit`.
int fromUtf16(const QString& text, qsizetype index, OffsetUnit unit);
/// Forgets what was learned (tests).
void resetLearnedUnits();
/// The strings of a GHashTable of libatspi (attributes), which is released.
QHash<QString, QString> takeStringTable(void* table);
}

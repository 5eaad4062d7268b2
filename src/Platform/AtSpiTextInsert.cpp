#include "Platform/AtSpiTextInsert.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiThread.h"
#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <optional>
#include <vector>

#include <atspi/atspi.h>

namespace AtSpiTextInsert {
namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("TextInsert"), message); }

/// How long the field may take to read as changed after the app took the text.
constexpr int readBackMs = 500;

/// The apps (not this one) with a window that says it is active: the keyboard is in one of them
/// (a desktop shell may say so of its own stage all the time).
std::vector<AtSpiElement> activeApplications()
{
    std::vector<AtSpiElement> active;
    const AtSpiElement desktop = AtSpiElement::adopt(atspi_get_desktop(0));
    if (!desktop)
        return active;
    const qint64 self = QCoreApplication::applicationPid();
    const int apps = desktop.childCount();
    for (int i = 0; i < apps && !AtSpiThread::jobExpired(); ++i) {
        AtSpiElement app = desktop.child(i);
        if (!app || app.processId() == self)
            continue;
        const int windows = app.childCount();
        for (int w = 0; w < windows; ++w)
            if (const AtSpiElement window = app.child(w); window && window.isActive()) {
                active.push_back(app);
                break;
            }
    }
    return active;
}

/// The element's whole text and its character count, as the app counts.
std::optional<std::pair<QString, int>> wholeText(AtspiText* text)
{
    GError* error = nullptr;
    gchar* s = atspi_text_get_text(text, 0, -1, &error);
    if (error) {
        g_error_free(error);
        g_free(s);
        return std::nullopt;
    }
    const QString whole = QString::fromUtf8(s ? s : "");
    g_free(s);
    const gint count = atspi_text_get_character_count(text, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return std::pair{whole, int(count)};
}
}

QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::inserted: return QStringLiteral("inserted");
    case Outcome::noField: return QStringLiteral("no focused text field in the active app");
    case Outcome::hasSelection: return QStringLiteral("the field has a selection");
    case Outcome::refused: return QStringLiteral("the app did not take the text");
    case Outcome::changedOtherwise: return QStringLiteral("the field changed otherwise");
    }
    return {};
}

Result insertAtFocusedCaret(const QString& text)
{
    Result result;
    if (!AtSpiAccess::ensureInitialised())
        return result;
    AtSpiElement app, field;
    for (const AtSpiElement& candidate : activeApplications()) {
        const AtSpiElement focused = AtSpiAccess::focusedElement(candidate);
        if (focused && focused.isFocused() && focused.isEditable()) {
            app = candidate;
            field = focused;
            break;
        }
    }
    // A password field reads back as bullets: it can't confirm, so it is left to the paste.
    if (!field || field.isPasswordField())
        return result;
    result.pid = field.processId();
    AtspiAccessible* object = static_cast<AtspiAccessible*>(field.raw());
    AtspiText* textIface = atspi_accessible_get_text_iface(object);
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
    auto release = qScopeGuard([&] {
        if (textIface)
            g_object_unref(textIface);
        if (editable)
            g_object_unref(editable);
    });
    if (!textIface || !editable)
        return result;
    const auto before = field.textState();
    const auto counted = wholeText(textIface);
    if (!before || !counted)
        return result;
    if (before->hasSelection()) {
        result.outcome = Outcome::hasSelection;
        return result;
    }
    // Offsets and lengths in the toolkit's own units: Qt counts UTF-16 units and takes a UTF-16
    // length; GTK and the browsers (through ATK) count code points and take UTF-8 bytes. The
    // caret goes in as the app gave it, so no conversion stands between it and the insertion.
    GError* caretError = nullptr;
    const gint position = atspi_text_get_caret_offset(textIface, &caretError);
    if (caretError) {
        g_error_free(caretError);
        return result;
    }
    const QString& old = counted->first;
    // Asked of the application (a field of a Qt app may answer none): without an answer the
    // units are unknown, and a wrong length would put in a cut or padded text.
    const QString toolkit = app.toolkitName();
    if (toolkit.isEmpty())
        return result;
    const bool qt = toolkit.startsWith(QLatin1String("Qt"), Qt::CaseInsensitive);
    const qsizetype caret = std::clamp<qsizetype>(qt ? position : TextUnits::utf16FromCodePoint(old, position), 0, old.size());
    const QByteArray utf8 = text.toUtf8();
    const gint length = qt ? gint(text.size()) : gint(utf8.size());
    const gint caretAfter = position + (qt ? gint(text.size()) : gint(TextUnits::codePointCount(text)));
    GError* error = nullptr;
    const gboolean took = atspi_editable_text_insert_text(editable, position, utf8.constData(), length, &error);
    if (error) {
        log(QStringLiteral("Insert refused by pid %1: %2").arg(result.pid).arg(QString::fromUtf8(error->message)));
        g_error_free(error);
    }
    const QString expected = QString(old).insert(caret, text);
    QElapsedTimer waited;
    waited.start();
    std::optional<QString> now;
    for (;;) {
        if (const auto read = wholeText(textIface))
            now = read->first;
        if ((now && *now != old) || waited.elapsed() >= readBackMs || AtSpiThread::jobExpired())
            break;
        QThread::msleep(20);
    }
    if (now && *now == old) {
        result.outcome = Outcome::refused;
        log(QStringLiteral("Pid %1 did not take %2 characters (%3)").arg(result.pid).arg(text.size()).arg(took ? QStringLiteral("it said it did")
                                                                                                               : QStringLiteral("it said no")));
        return result;
    }
    if (!now || *now != expected) {
        result.outcome = Outcome::changedOtherwise;
        log(QStringLiteral("Pid %1's field changed to %2 characters, not the %3 expected").arg(result.pid).arg(now ? now->size() : -1).arg(expected.size()));
        return result;
    }
    // The caret after the text, where the user's next key (or dictation) goes on.
    atspi_text_set_caret_offset(textIface, caretAfter, &error);
    g_clear_error(&error);
    result.outcome = Outcome::inserted;
    return result;
}
}

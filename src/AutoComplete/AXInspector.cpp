#include "AutoComplete/AXInspector.h"

#include "Base/FileSaveManager.h"

#include "Platform/AppPaths.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiGeometry.h"
#include "Platform/PrivateFile.h"
#include "Platform/Workspace.h"

#include <QDir>
#include <QStandardPaths>
#include <cmath>

namespace AXInspector {
namespace {
QString n(double v) { return QString::number(qint64(std::trunc(v))); }
QString padded(const QString& label) { return label.leftJustified(11, QLatin1Char(' ')); }
}

QString description(Error error)
{
    switch (error) {
    case Error::noFrontmostApp: return QStringLiteral("No frontmost app");
    case Error::selfFocused:
        return QStringLiteral("Quorvel itself is focused. Click into the app you want to diagnose before pressing the button, then try again.");
    case Error::writeFailed: return QStringLiteral("The report could not be written.");
    }
    return {};
}

QString axErrorName(int code)
{
    static const QStringList names = {QStringLiteral("failure"),
                                      QStringLiteral("illegalArgument"),
                                      QStringLiteral("invalidUIElement"),
                                      QStringLiteral("invalidUIElementObserver"),
                                      QStringLiteral("cannotComplete"),
                                      QStringLiteral("attributeUnsupported"),
                                      QStringLiteral("actionUnsupported"),
                                      QStringLiteral("notificationUnsupported"),
                                      QStringLiteral("notImplemented"),
                                      QStringLiteral("notificationAlreadyRegistered"),
                                      QStringLiteral("notificationNotRegistered"),
                                      QStringLiteral("apiDisabled"),
                                      QStringLiteral("noValue"),
                                      QStringLiteral("parameterizedAttributeUnsupported"),
                                      QStringLiteral("notEnoughPrecision")};
    if (code == 0)
        return QStringLiteral("success");
    if (code <= -25200 && code >= -25214)
        return names.at(-25200 - code);
    return QStringLiteral("unknown(%1)").arg(code);
}

QString report(const Snapshot& s, const QDateTime& generated, const QString& supportEmail)
{
    QStringList l;
    l << QStringLiteral("# Quorvel AX Inspector Dump") << QString();
    l << QStringLiteral("Generated: ") + generated.toUTC().toString(Qt::ISODate);
    l << padded(QStringLiteral("App:")) + (s.appName.isEmpty() ? QStringLiteral("?") : s.appName) + QStringLiteral(" (")
             + (s.bundleId.isEmpty() ? QStringLiteral("?") : s.bundleId) + QStringLiteral(")");
    l << padded(QStringLiteral("PID:")) + QString::number(s.pid) << QString();
    if (!s.element) {
        l << QStringLiteral("## Focused element");
        l << QStringLiteral("**Could not retrieve.** AXError = %1 (%2)").arg(s.focusError).arg(axErrorName(s.focusError)) << QString();
        l << QStringLiteral("Common reasons: app hasn't granted Accessibility permission to Quorvel, the field isn't actually focused, "
                            "or the app doesn't expose its UI through AX.");
        return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    const FocusedElement& e = *s.element;
    if (s.windowTitle)
        l << padded(QStringLiteral("Window:")) + *s.windowTitle << QString();
    l << QStringLiteral("## Focused element") << QString() << QStringLiteral("| Attribute | Value |") << QStringLiteral("|---|---|");
    const QString dash(QChar(0x2014));
    const auto row = [&](const char* label, const QString& value) { l << QStringLiteral("| %1 | %2 |").arg(QLatin1String(label), value); };
    row("Role", e.role.value_or(dash));
    row("Subrole", e.subrole.value_or(dash));
    row("Description", e.roleDescription.value_or(dash));
    row("Identifier", e.identifier.value_or(dash));
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    row("Editable (kAXEditableAttribute)", flag(e.editable));
    row("Has selected text range", flag(e.hasSelectedTextRange));
    row("Has number of chars", flag(e.hasNumberOfChars));
    l << QString();
    if (e.position)
        l << QStringLiteral("**Position (AX top-left coords):** (%1, %2)").arg(n(e.position->x()), n(e.position->y()));
    if (e.size)
        l << QStringLiteral("**Size:** %1 \u00d7 %2").arg(n(e.size->width()), n(e.size->height()));
    l << QString() << QStringLiteral("## Strategy A \u2014 kAXSelectedTextRange + kAXBoundsForRange") << QString();
    if (!e.selectedRange) {
        l << QStringLiteral("- AXSelectedTextRange unavailable: ") + axErrorName(e.selectedRangeError);
    } else {
        l << QStringLiteral("- AXSelectedTextRange: loc=%1 len=%2").arg(e.selectedRange->first).arg(e.selectedRange->second);
        if (!e.boundsForRange) {
            l << QStringLiteral("- AXBoundsForRange failed: ") + axErrorName(e.boundsError);
        } else {
            const QRectF& r = *e.boundsForRange;
            l << QStringLiteral("- AXBoundsForRange \u2192 (%1, %2) %3\u00d7%4").arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()));
            l << QStringLiteral("- **STRATEGY A works.** Inline ghost text is feasible via this path.");
        }
    }
    l << QString() << QStringLiteral("## Strategy B \u2014 AXTextMarker / AXTextMarkerRange (WebKit & Chromium)") << QString();
    for (const QString& line : e.textMarkerProbe)
        l << QStringLiteral("- ") + line;
    l << QString() << QStringLiteral("## Selected text snippet") << QString();
    if (e.selectedText && !e.selectedText->isEmpty())
        l << QLatin1Char('`') + e.selectedText->left(200) + QLatin1Char('`');
    else
        l << QStringLiteral("(empty or unavailable)");
    const auto names = [&](const std::optional<QStringList>& list) {
        if (!list) {
            l << QStringLiteral("(could not enumerate)");
            return;
        }
        QStringList sorted = *list;
        sorted.sort();
        for (const QString& name : sorted)
            l << QStringLiteral("- ") + name;
    };
    l << QString() << QStringLiteral("## All AX attributes") << QString();
    names(e.attributes);
    l << QString() << QStringLiteral("## All parameterized AX attributes") << QString();
    names(e.parameterizedAttributes);
    l << QString() << QStringLiteral("---") << QString();
    l << QStringLiteral("Attach this file when reporting the issue to %1.").arg(supportEmail.isEmpty() ? QStringLiteral("support") : supportEmail);
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString fileName(const QString& appName, const QDateTime& localTime)
{
    QString name = appName.isEmpty() ? QStringLiteral("unknown") : appName;
    name.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("quorvel-ax-dump-%1-%2.md").arg(name, localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString reportFolder() { return FileSaveManager::shared().subfolder(QStringLiteral("Diagnostics")); }

std::expected<QString, Error> writeReport(const QString& text, const QString& folder, const QString& appName, const QDateTime& localTime)
{
    // The report holds the field's text: readable by the user only.
    const QString path = QDir(folder).filePath(fileName(appName, localTime));
    if (!AppPaths::ensureFolder(folder) || !PrivateFile::write(path, text.toUtf8()))
        return std::unexpected(Error::writeFailed);
    return path;
}

std::function<std::expected<QString, QString>()> focusedFieldDump(Workspace& workspace, const QString& supportEmail, const QString& folder)
{
    using Written = std::expected<QString, QString>;
    // The app in front is asked in the job too: on X11 that is round trips to the display, which
    // another client may hold, and the countdown ends on the main thread.
    return [workspace = &workspace, supportEmail, folder]() -> Written {
        const auto front = workspace->frontmostApplication();
        if (!front)
            return std::unexpected(description(Error::noFrontmostApp));
        if (Workspace::isThisApp(*front))
            return std::unexpected(description(Error::selfFocused));
        const Workspace::RunningApplication& app = *front;
        const Snapshot snapshot = snapshotOf(app.processIdentifier, app.localizedName, app.bundleIdentifier);
        const QString text = report(snapshot, QDateTime::currentDateTimeUtc(), supportEmail);
        if (!AppPaths::ensureFolder(folder))
            return std::unexpected(QStringLiteral("Could not create the folder %1").arg(folder));
        const QString path = QDir(folder).filePath(fileName(app.localizedName, QDateTime::currentDateTime()));
        if (auto written = PrivateFile::write(path, text.toUtf8()); !written)
            return std::unexpected(written.error());
        return path;
    };
}

Snapshot snapshotOf(qint64 pid, const QString& appName, const QString& bundleId)
{
    Snapshot s{appName, bundleId, pid, std::nullopt, std::nullopt, noValue};
    if (!AtSpiAccess::ensureInitialised()) {
        s.focusError = apiDisabled;
        return s;
    }
    const AtSpiElement application = AtSpiAccess::applicationForPid(pid);
    const AtSpiElement element = AtSpiAccess::focusedElement(application);
    if (!element)
        return s;
    FocusedElement e;
    const auto present = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    e.role = present(element.roleName());
    e.roleDescription = present(element.localizedRoleName());
    e.identifier = present(element.attributes().value(QStringLiteral("id")));
    e.editable = element.isEditable();
    const auto state = element.textState();
    e.hasSelectedTextRange = state.has_value();
    e.hasNumberOfChars = element.hasText();
    if (const auto frame = AtSpiGeometry::extents(element)) {
        e.position = frame->topLeft();
        e.size = frame->size();
    }
    if (state) {
        const int start = int(state->hasSelection() ? state->selectionStart : state->caret);
        const int length = int(state->hasSelection() ? state->selectionEnd - state->selectionStart : 0);
        e.selectedRange = std::pair(start, length);
        e.boundsForRange = AtSpiGeometry::rangeExtents(element, start, length);
        if (state->hasSelection())
            e.selectedText = state->text.mid(state->selectionStart, state->selectionEnd - state->selectionStart);
    }
    e.textMarkerProbe = {QStringLiteral("AXSelectedTextMarkerRange: ") + axErrorName(attributeUnsupported)};
    QStringList attributes;
    for (const QString& i : AtSpiGeometry::interfaces(element))
        attributes << QStringLiteral("interface:") + i;
    for (const QString& st : AtSpiGeometry::states(element))
        attributes << QStringLiteral("state:") + st;
    const auto attrs = element.attributes();
    for (auto it = attrs.constBegin(); it != attrs.constEnd(); ++it)
        attributes << QStringLiteral("attribute:") + it.key();
    e.attributes = attributes;
    QStringList parameterized;
    if (element.hasText())
        parameterized << QStringLiteral("characterExtents") << QStringLiteral("rangeExtents") << QStringLiteral("textAtOffset")
                      << QStringLiteral("textAttributes");
    e.parameterizedAttributes = parameterized;
    s.element = e;
    // The window: the ancestor right below the application.
    AtSpiElement child = element;
    int depth = 0;
    for (AtSpiElement p = element.parent(); p && depth < 64; child = p, p = p.parent(), ++depth)
        if (p.roleName() == QLatin1String("application")) {
            if (!(child == element))
                s.windowTitle = child.name();
            break;
        }
    return s;
}
}

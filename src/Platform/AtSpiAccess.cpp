#include "Platform/AtSpiAccess.h"

#include "Platform/AtSpiFieldRead.h"
#include "Platform/AtSpiForward.h"
#include "Platform/AtSpiThread.h"
#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <vector>

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace {
using StringTable = QHash<QString, QString>;
AtspiAccessible* acc(void* p) { return static_cast<AtspiAccessible*>(p); }

void log(const QString& message) { StdoutLog::line(QStringLiteral("AtSpi"), message); }

/// Gives back one reference: on the accessibility thread at once, from elsewhere as a job of it
/// (the last reference's release is a libatspi call like any other).
void release(void* object)
{
    if (!object)
        return;
    if (AtSpiThread::isCurrent())
        g_object_unref(object);
    else
        AtSpiThread::run([object] { g_object_unref(object); });
}

QString takeString(gchar* s, GError* error)
{
    if (error) {
        g_error_free(error);
        g_free(s);
        return {};
    }
    QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

/// The object's states as a bit set (bit n: AtspiStateType n), or none when it does not answer:
/// one round trip (libatspi's own getters first test their cache, and that test reads the
/// state set afresh whenever one was read before, so a state read cost three round trips).
std::optional<quint64> stateBits(void* object)
{
    AtSpiFieldRead::Want want;
    want.states = true;
    return AtSpiFieldRead::read(AtSpiElement::adopt(g_object_ref(object)), want).states;
}

bool hasState(void* object, AtspiStateType state)
{
    const auto bits = object ? stateBits(object) : std::nullopt;
    return bits && (*bits >> unsigned(state)) & 1u;
}

/// Whether the object's states hold each of `states` (false for all when they cannot be read),
/// from one read of its state set.
template <size_t N>
std::array<bool, N> statesOf(void* object, const std::array<AtspiStateType, N>& states)
{
    std::array<bool, N> out{};
    const auto bits = object ? stateBits(object) : std::nullopt;
    if (!bits)
        return out;
    for (size_t i = 0; i < N; ++i)
        out[i] = (*bits >> unsigned(states[i])) & 1u;
    return out;
}

/// The object's text interface without libatspi's interface test (a cache test that costs a
/// round trip, see stateBits): an object without one answers the call with an error,
/// which every caller reads as no text. A reference the caller releases.
AtspiText* textOf(void* object)
{
    return object ? ATSPI_TEXT(g_object_ref(object)) : nullptr;
}

/// What each application's offsets count, learned from its texts (asked on the accessibility
/// thread; tests forget it from theirs).
struct LearnedUnits {
    std::mutex lock;
    std::map<qint64, AtSpiAccess::OffsetUnit> units;
};
LearnedUnits& learnedUnits()
{
    static LearnedUnits learned;
    return learned;
}


/// The application and the focused element found last for each process. A look-up checks the
/// one it found before with a single call (the application still answers; the element is
/// still focused) and searches the tree only when that fails: a search costs a call or more
/// per element of the tree, and autocomplete and dictation ask several times per request.
struct FoundLast {
    std::mutex lock;
    std::map<qint64, AtSpiElement> applications;
    /// By the application's object (held in the value, so the key stays its own).
    std::map<void*, std::pair<AtSpiElement, AtSpiElement>> focused;
};
FoundLast& foundLast()
{
    static FoundLast* found = new FoundLast; // never freed: its elements outlive libatspi's exit
    return *found;
}
}

// ---- AtSpiElement ----------------------------------------------------------------------------

AtSpiElement AtSpiElement::adopt(void* accessible)
{
    AtSpiElement e;
    e.m_object = accessible;
    return e;
}

AtSpiElement::AtSpiElement(const AtSpiElement& other)
    : m_object(other.m_object), m_processId(other.m_processId)
{
    if (m_object)
        g_object_ref(m_object);
}

AtSpiElement& AtSpiElement::operator=(const AtSpiElement& other)
{
    if (this != &other) {
        if (other.m_object)
            g_object_ref(other.m_object);
        release(m_object);
        m_object = other.m_object;
        m_processId = other.m_processId;
    }
    return *this;
}

AtSpiElement::AtSpiElement(AtSpiElement&& other) noexcept
    : m_object(std::exchange(other.m_object, nullptr)), m_processId(std::exchange(other.m_processId, 0))
{
}

AtSpiElement& AtSpiElement::operator=(AtSpiElement&& other) noexcept
{
    if (this != &other) {
        release(m_object);
        m_object = std::exchange(other.m_object, nullptr);
        m_processId = std::exchange(other.m_processId, 0);
    }
    return *this;
}

AtSpiElement::~AtSpiElement() { release(m_object); }

QString AtSpiElement::roleName() const
{
    if (!m_object)
        return QStringLiteral("?");
    ATSPI_ON_THREAD(QString, QStringLiteral("?"), e.roleName());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_role_name(acc(m_object), &error);
    const QString name = takeString(s, error);
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QString AtSpiElement::localizedRoleName() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.localizedRoleName());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_localized_role_name(acc(m_object), &error);
    return takeString(s, error);
}

QString AtSpiElement::name() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.name());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_name(acc(m_object), &error);
    return takeString(s, error);
}

QString AtSpiElement::description() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.description());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_description(acc(m_object), &error);
    return takeString(s, error);
}

QString AtSpiElement::toolkitName() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.toolkitName());
    GError* error = nullptr;
    gchar* s = atspi_accessible_get_toolkit_name(acc(m_object), &error);
    return takeString(s, error);
}

qint64 AtSpiElement::processId() const
{
    if (!m_object)
        return 0;
    if (m_processId > 0)
        return m_processId; // an element never changes its process; asking costs a bus call
    if (!AtSpiThread::isCurrent()) {
        ATSPI_ON_THREAD_INTO(m_processId, qint64, 0, e.processId());
        return m_processId;
    }
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(acc(m_object), &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    m_processId = qint64(pid);
    return m_processId;
}

QHash<QString, QString> AtSpiElement::attributes() const
{
    QHash<QString, QString> out;
    if (!m_object)
        return out;
    ATSPI_ON_THREAD(StringTable, StringTable(), e.attributes());
    GError* error = nullptr;
    GHashTable* table = atspi_accessible_get_attributes(acc(m_object), &error);
    if (error) {
        g_error_free(error);
        return out;
    }
    return AtSpiAccess::takeStringTable(table);
}

QString AtSpiElement::documentAttribute(const QString& attributeName) const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(QString, QString(), e.documentAttribute(attributeName));
    AtspiDocument* doc = atspi_accessible_get_document_iface(acc(m_object));
    if (!doc)
        return {};
    GError* error = nullptr;
    QByteArray key = attributeName.toUtf8();
    gchar* s = atspi_document_get_document_attribute_value(doc, key.data(), &error);
    g_object_unref(doc);
    return takeString(s, error);
}

bool AtSpiElement::isFocused() const
{
    ATSPI_ON_THREAD(bool, false, e.isFocused());
    return hasState(m_object, ATSPI_STATE_FOCUSED);
}

bool AtSpiElement::isEditable() const
{
    ATSPI_ON_THREAD(bool, false, e.isEditable());
    return hasState(m_object, ATSPI_STATE_EDITABLE);
}

bool AtSpiElement::isMultiLine() const
{
    ATSPI_ON_THREAD(bool, false, e.isMultiLine());
    return hasState(m_object, ATSPI_STATE_MULTI_LINE);
}

bool AtSpiElement::isShowing() const
{
    ATSPI_ON_THREAD(bool, false, e.isShowing());
    return hasState(m_object, ATSPI_STATE_SHOWING);
}

bool AtSpiElement::isActive() const
{
    ATSPI_ON_THREAD(bool, false, e.isActive());
    return hasState(m_object, ATSPI_STATE_ACTIVE);
}

bool AtSpiElement::isPasswordField() const
{
    if (!m_object)
        return false;
    ATSPI_ON_THREAD(bool, false, e.isPasswordField());
    // Asked afresh each time: a field can switch to password mode and back.
    AtSpiFieldRead::Want want;
    want.role = true;
    return AtSpiFieldRead::read(*this, want).isPasswordRole();
}

AtSpiElement AtSpiElement::parent() const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(AtSpiElement, AtSpiElement(), e.parent());
    GError* error = nullptr;
    AtspiAccessible* p = atspi_accessible_get_parent(acc(m_object), &error);
    if (error) {
        g_error_free(error);
        if (p)
            g_object_unref(p);
        return {};
    }
    return adopt(p);
}

int AtSpiElement::childCount() const
{
    if (!m_object)
        return 0;
    ATSPI_ON_THREAD(int, 0, e.childCount());
    GError* error = nullptr;
    const gint n = atspi_accessible_get_child_count(acc(m_object), &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    return n;
}

AtSpiElement AtSpiElement::child(int index) const
{
    if (!m_object)
        return {};
    ATSPI_ON_THREAD(AtSpiElement, AtSpiElement(), e.child(index));
    GError* error = nullptr;
    AtspiAccessible* c = atspi_accessible_get_child_at_index(acc(m_object), index, &error);
    if (error) {
        g_error_free(error);
        if (c)
            g_object_unref(c);
        return {};
    }
    return adopt(c);
}

bool AtSpiElement::hasText() const
{
    if (!m_object)
        return false;
    ATSPI_ON_THREAD(bool, false, e.hasText());
    AtspiText* t = atspi_accessible_get_text_iface(acc(m_object));
    if (!t)
        return false;
    g_object_unref(t);
    return true;
}

std::optional<QString> AtSpiElement::text() const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<QString>, std::optional<QString>(), e.text());
    AtspiText* t = textOf(m_object);
    if (!t)
        return std::nullopt;
    GError* error = nullptr;
    gchar* s = atspi_text_get_text(t, 0, -1, &error);
    g_object_unref(t);
    if (error) {
        g_error_free(error);
        g_free(s);
        return std::nullopt;
    }
    QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

std::optional<AtSpiElement::TextState> AtSpiElement::textState() const
{
    // The text, its length, the caret and the selection asked in one turn of the app.
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<TextState>, std::optional<TextState>(), e.textState());
    AtSpiFieldRead::Want want;
    want.text = true;
    return AtSpiFieldRead::read(*this, want).textState;
}

bool AtSpiElement::setSelection(qsizetype start, qsizetype end) const
{
    if (!m_object)
        return false;
    ATSPI_ON_THREAD(bool, false, e.setSelection(start, end));
    AtspiText* t = atspi_accessible_get_text_iface(acc(m_object));
    if (!t)
        return false;
    GError* error = nullptr;
    gchar* s = atspi_text_get_text(t, 0, -1, &error);
    const QString whole = error ? QString() : QString::fromUtf8(s ? s : "");
    g_clear_error(&error);
    g_free(s);
    const gint count = atspi_text_get_character_count(t, &error);
    g_clear_error(&error);
    const AtSpiAccess::OffsetUnit unit = AtSpiAccess::offsetUnit(*this, whole, count);
    const gint from = AtSpiAccess::fromUtf16(whole, start, unit);
    const gint to = AtSpiAccess::fromUtf16(whole, end, unit);
    gboolean done = atspi_text_set_selection(t, 0, from, to, &error);
    if (error) {
        g_clear_error(&error);
        done = false;
    }
    if (!done) {
        done = atspi_text_add_selection(t, from, to, &error);
        if (error) {
            g_clear_error(&error);
            done = false;
        }
    }
    g_object_unref(t);
    return done;
}

// ---- AtSpiAccess ------------------------------------------------------------------------------

namespace AtSpiAccess {
namespace {
constexpr int callTimeoutMs = 1000;
constexpr std::chrono::seconds retryInterval{2};
}

QString busProblem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus session bus");
    // Plain calls with a deadline: a proxy object would first ask the launcher to describe
    // itself and wait 25 s for a launcher that does not answer.
    auto call = [&bus](const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 1000);
    };
    const QDBusReply<QString> address = call(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {});
    if (!address.isValid() || address.value().isEmpty())
        return QStringLiteral("the accessibility bus (org.a11y.Bus) does not answer");
    const QDBusReply<QDBusVariant> enabled = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                                  {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (enabled.isValid() && !enabled.value().variant().toBool())
        return QStringLiteral("accessibility is switched off (org.a11y.Status IsEnabled is false)");
    return {};
}

bool ensureInitialised()
{
    ATSPI_CALL_ON_THREAD(bool, false, ensureInitialised());
    enum class State { untried, up, unavailable };
    static State state = State::untried;
    static QDeadlineTimer nextTry(0);
    if (state == State::up)
        return true;
    if (state == State::unavailable || !nextTry.hasExpired())
        return false;
    // An unreachable bus is asked about again a little later (the user may switch it on).
    nextTry.setRemainingTime(retryInterval);
    if (const QString problem = busProblem(); !problem.isEmpty()) {
        log(QStringLiteral("No accessibility: ") + problem);
        return false;
    }
    // atspi_init that cannot reach the bus marks libatspi initialised all the same, and every
    // later call then ends the process ("Couldn't connect to accessibility bus"): the bus is
    // reached first, and libatspi initialised only once it answers.
    if (!atspi_get_a11y_bus()) {
        log(QStringLiteral("No accessibility: the accessibility bus does not accept a connection"));
        return false;
    }
    if (atspi_init() == 2) {
        state = State::unavailable;
        log(QStringLiteral("No accessibility: libatspi could not start on the accessibility bus"));
        return false;
    }
    // The connections belong to this thread's main context (atspi_init's own set-up asked for
    // the default one, which the main thread runs).
    atspi_set_main_context(static_cast<GMainContext*>(AtSpiThread::mainContext()));
    // Every call waits at most the timeout, also in an application's first seconds (libatspi
    // would wait up to its start-up allowance there, and the thread serves everyone).
    atspi_set_timeout(callTimeoutMs, -1);
    state = State::up;
    return true;
}

AtSpiElement applicationForPid(qint64 pid)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), applicationForPid(pid));
    if (pid <= 0 || pid == QCoreApplication::applicationPid() || !ensureInitialised())
        return {};
    {
        FoundLast& found = foundLast();
        std::unique_lock guard(found.lock);
        if (const auto it = found.applications.find(pid); it != found.applications.end()) {
            const AtSpiElement app = it->second;
            guard.unlock();
            GError* error = nullptr;
            atspi_accessible_get_child_count(acc(app.raw()), &error); // answers only while the app lives
            if (!error) {
                atspi_accessible_clear_cache(acc(app.raw()));
                return app;
            }
            g_error_free(error);
            guard.lock();
            found.applications.erase(pid);
            found.focused.erase(app.raw());
        }
    }
    AtSpiElement desktop = AtSpiElement::adopt(atspi_get_desktop(0));
    if (!desktop)
        return {};
    const int n = desktop.childCount();
    for (int i = 0; i < n; ++i) {
        AtSpiElement app = desktop.child(i);
        if (app && app.processId() == pid) {
            // Read roles and children afresh: we do not follow the app's change events. The
            // interfaces an element implements are kept (they come with its kind and never
            // change): otherwise every text or component read first asks for them, a bus round
            // trip of its own. So are the states, which our reads ask for afresh themselves
            // (AtSpiFieldRead): libatspi tests a state of each element the app announces, while
            // it dispatches the announcement, and without kept states that test is a call on
            // the connection being dispatched, which then waits for itself for good.
            atspi_accessible_set_cache_mask(acc(app.raw()), AtspiCache(ATSPI_CACHE_INTERFACES | ATSPI_CACHE_STATES));
            atspi_accessible_clear_cache(acc(app.raw()));
            FoundLast& found = foundLast();
            std::lock_guard guard(found.lock);
            found.applications[pid] = app;
            return app;
        }
    }
    return {};
}

AtSpiElement focusedElement(const AtSpiElement& application, int nodeBudget)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), focusedElement(application, nodeBudget));
    if (!application)
        return {};
    FoundLast& found = foundLast();
    {
        std::unique_lock guard(found.lock);
        if (const auto it = found.focused.find(application.raw()); it != found.focused.end()) {
            const AtSpiElement last = it->second.second;
            guard.unlock();
            if (last.isFocused())
                return last;
            guard.lock();
            found.focused.erase(application.raw());
        }
    }
    auto remember = [&](const AtSpiElement& e) {
        e.processId(); // asked once here, carried by every copy handed out
        std::lock_guard guard(found.lock);
        found.focused[application.raw()] = {application, e};
        return e;
    };
    // Windows first: the active one, then the rest.
    std::vector<AtSpiElement> windows;
    const int n = application.childCount();
    for (int i = 0; i < n; ++i)
        if (AtSpiElement w = application.child(i))
            windows.push_back(std::move(w));
    std::stable_partition(windows.begin(), windows.end(), [](const AtSpiElement& w) { return w.isActive(); });

    int visited = 0;
    for (const AtSpiElement& window : windows) {
        std::vector<AtSpiElement> stack{window};
        while (!stack.empty() && visited < nodeBudget && !AtSpiThread::jobExpired()) {
            AtSpiElement e = std::move(stack.back());
            stack.pop_back();
            ++visited;
            const auto [focusedNow, showing] = statesOf(e.raw(), std::array{ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING});
            if (focusedNow)
                return remember(e);
            if (!showing && !(e == window))
                continue;
            const int count = e.childCount();
            for (int i = count - 1; i >= 0; --i)
                if (AtSpiElement c = e.child(i))
                    stack.push_back(std::move(c));
        }
    }
    return {};
}

AtSpiElement focusedElementForPid(qint64 pid, int nodeBudget)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), focusedElementForPid(pid, nodeBudget));
    if (pid <= 0 || pid == QCoreApplication::applicationPid() || !ensureInitialised())
        return {};
    {
        // The element found last, while it still says it is focused, answers with one call; a
        // gone app answers none and takes the full way below, which forgets it.
        FoundLast& found = foundLast();
        std::unique_lock guard(found.lock);
        if (const auto app = found.applications.find(pid); app != found.applications.end())
            if (const auto it = found.focused.find(app->second.raw()); it != found.focused.end()) {
                const AtSpiElement last = it->second.second;
                guard.unlock();
                if (last.isFocused())
                    return last;
            }
    }
    return focusedElement(applicationForPid(pid), nodeBudget);
}

AtSpiElement lastFocusedElementForPid(qint64 pid)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), lastFocusedElementForPid(pid));
    FoundLast& found = foundLast();
    std::lock_guard guard(found.lock);
    if (const auto app = found.applications.find(pid); app != found.applications.end())
        if (const auto it = found.focused.find(app->second.raw()); it != found.focused.end())
            return it->second.second;
    return {};
}

OffsetUnit offsetUnit(const AtSpiElement& element, const QString& text, int characterCount)
{
    const qint64 pid = element.processId();
    const qsizetype units16 = text.size();
    const qsizetype codePoints = TextUnits::codePointCount(text);
    LearnedUnits& learned = learnedUnits();
    std::unique_lock guard(learned.lock);
    if (units16 != codePoints) {
        // The text tells the two apart: learn the app's unit.
        if (characterCount == units16) {
            learned.units[pid] = OffsetUnit::utf16;
            return OffsetUnit::utf16;
        }
        if (characterCount == codePoints) {
            learned.units[pid] = OffsetUnit::codePoints;
            return OffsetUnit::codePoints;
        }
    }
    if (const auto it = learned.units.find(pid); it != learned.units.end())
        return it->second;
    guard.unlock();
    // Without astral characters both units agree on this text: every offset of it converts the
    // same either way, so the toolkit is not asked (a bus call).
    if (units16 == codePoints)
        return OffsetUnit::utf16;
    return element.toolkitName().compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0 ? OffsetUnit::utf16
                                                                                       : OffsetUnit::codePoints;
}

qsizetype toUtf16(const QString& text, int offset, OffsetUnit unit)
{
    if (offset <= 0)
        return 0;
    if (unit == OffsetUnit::utf16)
        return std::min<qsizetype>(offset, text.size());
    return TextUnits::utf16FromCodePoint(text, offset);
}

int fromUtf16(const QString& text, qsizetype index, OffsetUnit unit)
{
    const qsizetype clamped = std::clamp<qsizetype>(index, 0, text.size());
    return int(unit == OffsetUnit::utf16 ? clamped : TextUnits::codePointFromUtf16(text, clamped));
}

QHash<QString, QString> takeStringTable(void* table)
{
    QHash<QString, QString> out;
    if (!table)
        return out;
    auto* t = static_cast<GHashTable*>(table);
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, t);
    while (g_hash_table_iter_next(&it, &key, &value))
        out.insert(QString::fromUtf8(static_cast<const char*>(key)), QString::fromUtf8(static_cast<const char*>(value)));
    g_hash_table_unref(t);
    return out;
}

void resetLearnedUnits()
{
    LearnedUnits& learned = learnedUnits();
    std::lock_guard guard(learned.lock);
    learned.units.clear();
}

}

std::optional<QRect> AtSpiElement::selectionExtents() const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<QRect>, std::optional<QRect>(), e.selectionExtents());
    AtspiText* t = atspi_accessible_get_text_iface(acc(m_object));
    if (!t)
        return std::nullopt;
    std::optional<QRect> out;
    GError* error = nullptr;
    if (atspi_text_get_n_selections(t, &error) > 0 && !error) {
        AtspiRange* range = atspi_text_get_selection(t, 0, &error);
        if (range && !error) {
            AtspiRect* r = atspi_text_get_range_extents(t, range->start_offset, range->end_offset, ATSPI_COORD_TYPE_SCREEN, &error);
            if (r && !error)
                out = QRect(r->x, r->y, r->width, r->height);
            if (r)
                g_free(r);
        }
        if (range)
            g_free(range);
    }
    if (error)
        g_error_free(error);
    g_object_unref(t);
    return out;
}

std::optional<QRect> AtSpiElement::extents() const
{
    if (!m_object)
        return std::nullopt;
    ATSPI_ON_THREAD(std::optional<QRect>, std::optional<QRect>(), e.extents());
    AtspiComponent* c = atspi_accessible_get_component_iface(acc(m_object));
    if (!c)
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, &error);
    std::optional<QRect> out;
    if (r && !error)
        out = QRect(r->x, r->y, r->width, r->height);
    if (r)
        g_free(r);
    if (error)
        g_error_free(error);
    g_object_unref(c);
    return out;
}

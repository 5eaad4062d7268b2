#include "Platform/KWinFakeInputKeyboard.h"

#include "Platform/ActiveKeymap.h"
#include "Platform/StdoutLog.h"
#include "Platform/WaylandKeyConnection.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <vector>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client.h"

namespace {
void logFakeInput(const QString& message) { StdoutLog::line(QStringLiteral("FakeInput"), message); }

constexpr uint32_t keyboardKeyVersion = 4; // the version that brought keyboard_key

unsigned long fakeInputKeysym(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r')
        return 0xff0d; // Return
    if (cp == U'\t')
        return 0xff09; // Tab
    return xkb_utf32_to_keysym(cp);
}

/// The keys that type `text` on `keymap`; none when a character has no key there.
std::optional<std::vector<ActiveKeymap::Key>> keysFor(const ActiveKeymap& keymap, const QString& text)
{
    std::vector<ActiveKeymap::Key> keys;
    for (char32_t cp : text.toUcs4()) {
        const unsigned long sym = fakeInputKeysym(cp);
        const auto key = sym ? keymap.key(sym) : std::nullopt;
        if (!key)
            return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}
}

struct KWinFakeInputKeyboard::Impl {
    WaylandKeyConnection connection;
    org_kde_kwin_fake_input* input = nullptr;
    ActiveKeymap keymap;

    ~Impl()
    {
        if (input)
            org_kde_kwin_fake_input_destroy(input);
    }

    void bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        if (!input && version >= keyboardKeyVersion && std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
            input = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, keyboardKeyVersion));
    }

    void send(uint32_t code, bool down) { org_kde_kwin_fake_input_keyboard_key(input, code, down ? 1 : 0); }

    std::optional<uint32_t> codeOf(unsigned long keysym) const
    {
        const auto key = keymap.key(keysym);
        if (!key || !key->modifiers.isEmpty())
            return std::nullopt;
        return key->evdevCode;
    }

    /// Writes the modifiers' presses, `count` taps of the key, the modifiers' releases (only
    /// written: they leave together at the next settle).
    bool write(const ActiveKeymap::Key& key, int count, const QList<unsigned long>& extraModifiers)
    {
        std::vector<uint32_t> held;
        for (unsigned long m : extraModifiers + key.modifiers) {
            const auto code = codeOf(m);
            if (!code)
                return false;
            if (std::find(held.begin(), held.end(), *code) == held.end())
                held.push_back(*code);
        }
        for (uint32_t code : held)
            send(code, true);
        for (int i = 0; i < count; ++i) {
            send(key.evdevCode, true);
            send(key.evdevCode, false);
        }
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            send(*it, false);
        return true;
    }
};

KWinFakeInputKeyboard::KWinFakeInputKeyboard(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
KWinFakeInputKeyboard::~KWinFakeInputKeyboard() = default;

std::expected<std::unique_ptr<KWinFakeInputKeyboard>, KeyInjectionRoute::Error> KWinFakeInputKeyboard::open()
{
    auto impl = std::make_unique<Impl>();
    Impl* self = impl.get();
    const bool connected = impl->connection.connect(
        [self](wl_registry* registry, uint32_t name, const char* interface, uint32_t version) { self->bind(registry, name, interface, version); });
    if (!connected || !impl->input) {
        logFakeInput(QStringLiteral("KWin offers no fake input to this program"));
        return std::unexpected(Error::unavailable);
    }
    impl->keymap = ActiveKeymap::load();
    // KWin drops a device's events until it has said who it is.
    org_kde_kwin_fake_input_authenticate(impl->input, "Quorvel", "Types dictated text and presses the paste key in the app you use");
    if (!impl->connection.settle())
        return std::unexpected(Error::failed);
    if (!impl->codeOf(0xffe3 /* Control_L */) || !impl->codeOf(0x0076 /* v */)) {
        logFakeInput(QStringLiteral("The active layout has no Control or V key"));
        return std::unexpected(Error::unavailable);
    }
    logFakeInput(QStringLiteral("Fake input open (%1 keysyms in the active keymap)").arg(impl->keymap.keysyms().size()));
    return std::unique_ptr<KWinFakeInputKeyboard>(new KWinFakeInputKeyboard(std::move(impl)));
}

bool KWinFakeInputKeyboard::layoutCanType(const QString& text)
{
    static const ActiveKeymap keymap = ActiveKeymap::load();
    return keysFor(keymap, text).has_value();
}

QString KWinFakeInputKeyboard::name() const { return QStringLiteral("KWin's fake input"); }

bool KWinFakeInputKeyboard::canType(const QString& text) const { return keysFor(d->keymap, text).has_value(); }

std::expected<int, KeyInjectionRoute::Error> KWinFakeInputKeyboard::typeText(const QString& text, std::chrono::milliseconds settle)
{
    if (!d->connection.alive())
        return std::unexpected(Error::unavailable);
    const auto keys = keysFor(d->keymap, text);
    if (!keys)
        return std::unexpected(Error::keyNotInKeymap);
    int sent = 0;
    for (size_t start = 0; start < keys->size(); start += pieceLength) {
        const size_t end = std::min(keys->size(), start + size_t(pieceLength));
        for (size_t i = start; i < end; ++i) {
            if (!d->write((*keys)[i], 1, {}))
                return std::unexpected(Error::keyNotInKeymap);
            ++sent;
        }
        if (!d->connection.settle(end == keys->size() ? settle : std::chrono::milliseconds(0)))
            return std::unexpected(Error::failed);
    }
    return sent;
}

std::expected<void, KeyInjectionRoute::Error> KWinFakeInputKeyboard::tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers)
{
    if (!d->connection.alive())
        return std::unexpected(Error::unavailable);
    const auto found = d->keymap.key(key);
    if (!found || !d->write(*found, count, modifiers))
        return std::unexpected(Error::keyNotInKeymap);
    if (!d->connection.settle())
        return std::unexpected(Error::failed);
    return {};
}

bool KWinFakeInputKeyboard::waitForModifiersReleased(std::chrono::milliseconds timeout)
{
    // As the portal's: these keys join the user's on KWin's keyboard.
    return waitForShortcutKeysUp(timeout, QStringLiteral("FakeInput"));
}

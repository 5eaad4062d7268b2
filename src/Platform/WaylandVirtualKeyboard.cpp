#include "Platform/WaylandVirtualKeyboard.h"

#include "Platform/StdoutLog.h"
#include "Platform/WaylandKeyConnection.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>
#include <wayland-client.h>

#include "virtual-keyboard-unstable-v1-client.h"

namespace {
void keyboardLog(const QString& message) { StdoutLog::line(QStringLiteral("VirtualKeyboard"), message); }

constexpr unsigned keymapCapacity = 240;      // keycodes 9..248
// The keys one write carries at most (two 20-byte requests each): the connection's 4 KiB buffer
// never fills midway, where libwayland would send what it holds and a key's press could leave
// without its release.
constexpr size_t pieceLength = 64;
constexpr unsigned long shiftKeysym = 0xffe1; // Shift_L
constexpr unsigned long shiftRKeysym = 0xffe2;
constexpr unsigned long controlKeysym = 0xffe3; // Control_L
constexpr unsigned long controlRKeysym = 0xffe4;
constexpr unsigned long altKeysym = 0xffe9;     // Alt_L
constexpr unsigned long superKeysym = 0xffeb;   // Super_L

/// The real-modifier bit a modifier keysym holds (Shift 0, Control 2, Mod1 3, Mod4 6), or 0.
uint32_t modifierMask(unsigned long keysym)
{
    switch (keysym) {
    case shiftKeysym: case shiftRKeysym: return 1u << 0;
    case controlKeysym: case controlRKeysym: return 1u << 2;
    case altKeysym: return 1u << 3;
    case superKeysym: return 1u << 6;
    }
    return 0;
}

unsigned long keysymFor(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r')
        return 0xff0d; // Return
    if (cp == U'\t')
        return 0xff09; // Tab
    return xkb_utf32_to_keysym(cp);
}

uint32_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}
}

struct WaylandVirtualKeyboard::Impl {
    WaylandKeyConnection connection;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::vector<unsigned long> keys;                   // keymap index i is evdev key i + 1
    std::unordered_map<unsigned long, unsigned> index; // keysym -> keymap index
    QByteArray keymap;
    bool uploaded = false;

    ~Impl()
    {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        if (seat)
            wl_seat_destroy(seat);
    }

    void bind(wl_registry* registry, uint32_t name, const char* interface)
    {
        if (!seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!manager && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }

    bool alive() const { return connection.alive(); }

    /// The keymap text: one keycode per keysym, each of one level, no modifier keys (modifier
    /// state goes out as a mask with each combination).
    QByteArray buildKeymap() const
    {
        QByteArray text = "xkb_keymap {\nxkb_keycodes \"quorvel\" {\nminimum = 8;\nmaximum = "
            + QByteArray::number(qulonglong(std::max<size_t>(keys.size(), 1) + 9)) + ";\n";
        for (size_t i = 0; i < keys.size(); ++i)
            text += "<K" + QByteArray::number(qulonglong(i + 1)) + "> = " + QByteArray::number(qulonglong(i + 9)) + ";\n";
        text += "};\nxkb_types \"quorvel\" { include \"complete\" };\n"
                "xkb_compatibility \"quorvel\" { include \"complete\" };\nxkb_symbols \"quorvel\" {\n";
        char name[64];
        for (size_t i = 0; i < keys.size(); ++i) {
            if (xkb_keysym_get_name(xkb_keysym_t(keys[i]), name, sizeof name) <= 0)
                std::snprintf(name, sizeof name, "0x%08lx", keys[i]);
            text += "key <K" + QByteArray::number(qulonglong(i + 1)) + "> {[" + name + "]};\n";
        }
        text += "};\n};\n";
        return text;
    }

    bool upload()
    {
        keymap = buildKeymap();
        const int fd = memfd_create("quorvel-keymap", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        const size_t size = size_t(keymap.size()) + 1; // with its terminating zero
        bool ok = ftruncate(fd, off_t(size)) == 0;
        if (ok) {
            void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ok = map != MAP_FAILED;
            if (ok) {
                std::memcpy(map, keymap.constData(), size);
                munmap(map, size);
            }
        }
        if (ok)
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
        ::close(fd);
        uploaded = ok && connection.settle();
        return uploaded;
    }

    /// Makes sure every keysym has a keycode, uploading a new keymap when any was missing.
    bool ensure(const std::vector<unsigned long>& wanted)
    {
        std::vector<unsigned long> missing;
        for (unsigned long k : wanted)
            if (!index.contains(k) && std::find(missing.begin(), missing.end(), k) == missing.end())
                missing.push_back(k);
        if (missing.empty() && uploaded)
            return true;
        if (keys.size() + missing.size() > keymapCapacity) {
            // Full: start again with just what this call needs.
            keys.clear();
            index.clear();
            missing.clear();
            for (unsigned long k : wanted)
                if (!index.contains(k)) {
                    index.emplace(k, unsigned(keys.size()));
                    keys.push_back(k);
                }
            if (keys.size() > keymapCapacity)
                return false;
        } else {
            for (unsigned long k : missing) {
                index.emplace(k, unsigned(keys.size()));
                keys.push_back(k);
            }
        }
        return upload();
    }

    void modifiers(uint32_t mask) { zwp_virtual_keyboard_v1_modifiers(keyboard, mask, 0, 0, 0); }

    void tap(unsigned long keysym)
    {
        const uint32_t key = index.at(keysym) + 1;
        zwp_virtual_keyboard_v1_key(keyboard, nowMs(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard, nowMs(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
    }

    bool settle(std::chrono::milliseconds d) { return connection.settle(d); }
};

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
WaylandVirtualKeyboard::~WaylandVirtualKeyboard() = default;

std::expected<std::unique_ptr<WaylandVirtualKeyboard>, KeyInjectionRoute::Error> WaylandVirtualKeyboard::open()
{
    auto impl = std::make_unique<Impl>();
    Impl* self = impl.get();
    const bool connected = impl->connection.connect(
        [self](wl_registry* registry, uint32_t name, const char* interface, uint32_t) { self->bind(registry, name, interface); });
    if (!impl->connection.display())
        return std::unexpected(Error::unavailable);
    if (!connected || !impl->seat || !impl->manager) {
        keyboardLog(QStringLiteral("The compositor offers no virtual keyboard"));
        return std::unexpected(Error::unavailable);
    }
    impl->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(impl->manager, impl->seat);
    // The keys every shortcut needs are in the first keymap, so the paste key needs no upload.
    if (!impl->ensure({0x0076 /* v */, 0x0063 /* c */, 0xff08 /* BackSpace */, 0xff51 /* Left */, 0xff63 /* Insert */,
                       0xff0d /* Return */, 0xff1b /* Escape */})) {
        keyboardLog(QStringLiteral("The compositor refused the virtual keyboard"));
        return std::unexpected(Error::refused);
    }
    // A new keyboard's first key is lost by the compositor while it takes the keyboard into the
    // seat: spend it on a modifier change, which types nothing.
    impl->modifiers(0);
    if (!impl->settle(std::chrono::milliseconds(0)))
        return std::unexpected(Error::failed);
    keyboardLog(QStringLiteral("Virtual keyboard open"));
    return std::unique_ptr<WaylandVirtualKeyboard>(new WaylandVirtualKeyboard(std::move(impl)));
}

QString WaylandVirtualKeyboard::name() const { return QStringLiteral("the virtual keyboard"); }

bool WaylandVirtualKeyboard::canType(const QString& text) const
{
    for (char32_t cp : text.toUcs4())
        if (keysymFor(cp) == 0)
            return false;
    return true;
}

std::expected<int, KeyInjectionRoute::Error> WaylandVirtualKeyboard::typeText(const QString& text, std::chrono::milliseconds settle)
{
    if (!d->alive())
        return std::unexpected(Error::unavailable);
    std::vector<unsigned long> syms;
    for (char32_t cp : text.toUcs4()) {
        const unsigned long k = keysymFor(cp);
        if (k == 0)
            return std::unexpected(Error::keyNotInKeymap);
        syms.push_back(k);
    }
    int sent = 0;
    // In pieces that fit the keymap and one write, each piece's characters given keycodes before
    // it is typed.
    for (size_t start = 0; start < syms.size();) {
        std::vector<unsigned long> piece;
        size_t end = start;
        std::vector<unsigned long> distinct;
        while (end < syms.size() && piece.size() < pieceLength) {
            if (std::find(distinct.begin(), distinct.end(), syms[end]) == distinct.end()) {
                if (distinct.size() == keymapCapacity)
                    break;
                distinct.push_back(syms[end]);
            }
            piece.push_back(syms[end]);
            ++end;
        }
        if (!d->ensure(distinct))
            return std::unexpected(Error::failed);
        d->modifiers(0);
        for (unsigned long k : piece) {
            d->tap(k);
            ++sent;
        }
        if (!d->settle(end == syms.size() ? settle : std::chrono::milliseconds(0)))
            return std::unexpected(Error::failed);
        start = end;
    }
    return sent;
}

std::expected<void, KeyInjectionRoute::Error> WaylandVirtualKeyboard::tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers)
{
    if (!d->alive())
        return std::unexpected(Error::unavailable);
    uint32_t mask = 0;
    for (unsigned long m : modifiers)
        mask |= modifierMask(m);
    if (!d->ensure({key}))
        return std::unexpected(Error::failed);
    d->modifiers(mask);
    for (int i = 0; i < count; ++i)
        d->tap(key);
    d->modifiers(0);
    if (!d->settle(std::chrono::milliseconds(0)))
        return std::unexpected(Error::failed);
    return {};
}

QByteArray WaylandVirtualKeyboard::keymapText() const { return d->keymap; }

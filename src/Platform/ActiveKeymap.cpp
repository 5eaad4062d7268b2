#include "Platform/ActiveKeymap.h"

#include <QDir>
#include <QSettings>

#include <xkbcommon/xkbcommon.h>

namespace {
constexpr unsigned long shiftLeft = 0xffe1;      // Shift_L
constexpr unsigned long levelThreeShift = 0xfe03; // ISO_Level3_Shift (AltGr)

/// The layout names of KDE's keyboard settings ("us,de"), or of XKB_DEFAULT_LAYOUT.
QString configuredLayout()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    QSettings kde(configHome + QStringLiteral("/kxkbrc"), QSettings::IniFormat);
    const QString kdeLayouts = kde.value(QStringLiteral("Layout/LayoutList")).toString();
    if (kde.value(QStringLiteral("Layout/Use"), false).toBool() && !kdeLayouts.isEmpty())
        return kdeLayouts.section(QLatin1Char(','), 0, 0);
    return qEnvironmentVariable("XKB_DEFAULT_LAYOUT").section(QLatin1Char(','), 0, 0);
}
}

ActiveKeymap ActiveKeymap::load()
{
    ActiveKeymap result;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return result;
    const QByteArray layout = configuredLayout().toUtf8();
    xkb_rule_names names{};
    names.layout = layout.isEmpty() ? nullptr : layout.constData();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return result;
    }
    const xkb_mod_mask_t shift = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t mod5 = xkb_keymap_mod_get_index(keymap, "Mod5");
    const xkb_mod_mask_t levelThree = mod5 == XKB_MOD_INVALID ? 0 : 1u << mod5;
    // Per keysym: the key, and the modifier mask its level needs (the lowest level wins).
    struct Found {
        xkb_keycode_t keycode;
        xkb_level_index_t level;
        xkb_mod_mask_t mask;
    };
    std::unordered_map<unsigned long, Found> found;
    const xkb_keycode_t lo = xkb_keymap_min_keycode(keymap), hi = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t kc = lo; kc <= hi; ++kc) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, kc, 0);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, kc, 0, level, &syms);
            if (n <= 0)
                continue;
            for (int i = 0; i < n; ++i)
                result.m_keysyms.insert(syms[i]);
            if (n != 1)
                continue;
            xkb_mod_mask_t masks[8];
            const size_t count = xkb_keymap_key_get_mods_for_level(keymap, kc, 0, level, masks, std::size(masks));
            std::optional<xkb_mod_mask_t> usable;
            for (size_t m = 0; m < count && !usable; ++m)
                if ((masks[m] & ~(shift | levelThree)) == 0)
                    usable = masks[m];
            if (!usable)
                continue;
            auto it = found.find(syms[0]);
            if (it == found.end() || level < it->second.level)
                found[syms[0]] = Found{kc, level, *usable};
        }
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);

    const auto plain = [&](unsigned long sym) -> std::optional<uint32_t> {
        const auto it = found.find(sym);
        if (it == found.end() || it->second.mask != 0)
            return std::nullopt;
        return it->second.keycode - 8;
    };
    const std::optional<uint32_t> shiftCode = plain(shiftLeft), levelThreeCode = plain(levelThreeShift);
    for (const auto& [sym, f] : found) {
        Key key{f.keycode - 8, {}};
        if (f.mask & shift) {
            if (!shiftCode)
                continue;
            key.modifiers.append(shiftLeft);
        }
        if (f.mask & levelThree) {
            if (!levelThreeCode)
                continue;
            key.modifiers.append(levelThreeShift);
        }
        result.m_keys.emplace(sym, key);
    }
    return result;
}

std::optional<ActiveKeymap::Key> ActiveKeymap::key(unsigned long keysym) const
{
    const auto it = m_keys.find(keysym);
    if (it == m_keys.end())
        return std::nullopt;
    return it->second;
}

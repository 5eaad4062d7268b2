#include "Assistant/UtilityCommandService.h"

#include "Base/DebugConsole.h"
#include "Platform/ClipboardSnapshot.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>

namespace {

void logUtility(const QString& message)
{
    DebugConsole::shared().log(message, DebugConsole::LogLevel::info, QStringLiteral("Agent"));
}

/// The URI list among a clipboard's formats.
QList<QUrl> urlsOf(const ClipboardSnapshot& clipboard)
{
    QMimeData mime;
    for (const QString& format : clipboard.formats())
        mime.setData(format, clipboard.data(format));
    return mime.hasUrls() ? mime.urls() : QList<QUrl>();
}

// ---- spoken numbers ----------------------------------------------------------------------------

const QHash<QString, int>& smallNumbers()
{
    static const QHash<QString, int> table = {
        {"zero", 0}, {"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}, {"five", 5}, {"six", 6}, {"seven", 7},
        {"eight", 8}, {"nine", 9}, {"ten", 10}, {"eleven", 11}, {"twelve", 12}, {"thirteen", 13}, {"fourteen", 14},
        {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},
        {"thirty", 30}, {"forty", 40}, {"fifty", 50}, {"sixty", 60}, {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
    return table;
}

// ---- units ----------------------------------------------------------------------------------------

struct Unit {
    QString dimension;
    double factor; ///< to the dimension's base unit
    QString name;  ///< plural display name
};

const QHash<QString, Unit>& units()
{
    static const QHash<QString, Unit> table = [] {
        QHash<QString, Unit> t;
        auto add = [&t](QStringList names, const QString& dimension, double factor) {
            const QString display = names.first();
            for (const QString& n : names)
                t.insert(n, {dimension, factor, display});
        };
        add({"millimeters", "millimeter", "millimetres", "millimetre", "mm"}, "length", 0.001);
        add({"centimeters", "centimeter", "centimetres", "centimetre", "cm"}, "length", 0.01);
        add({"meters", "meter", "metres", "metre", "m"}, "length", 1);
        add({"kilometers", "kilometer", "kilometres", "kilometre", "km"}, "length", 1000);
        add({"inches", "inch", "in"}, "length", 0.0254);
        add({"feet", "foot", "ft"}, "length", 0.3048);
        add({"yards", "yard", "yd"}, "length", 0.9144);
        add({"miles", "mile", "mi"}, "length", 1609.344);
        add({"grams", "gram", "g"}, "mass", 0.001);
        add({"kilograms", "kilogram", "kg", "kilos", "kilo"}, "mass", 1);
        add({"pounds", "pound", "lb", "lbs"}, "mass", 0.45359237);
        add({"ounces", "ounce", "oz"}, "mass", 0.028349523125);
        add({"milliliters", "milliliter", "millilitres", "millilitre", "ml"}, "volume", 0.001);
        add({"liters", "liter", "litres", "litre", "l"}, "volume", 1);
        add({"gallons", "gallon", "gal"}, "volume", 3.785411784);
        add({"cups", "cup"}, "volume", 0.2365882365);
        add({"seconds", "second", "sec", "secs", "s"}, "time", 1);
        add({"minutes", "minute", "min", "mins"}, "time", 60);
        add({"hours", "hour", "hr", "hrs", "h"}, "time", 3600);
        add({"days", "day"}, "time", 86400);
        add({"weeks", "week"}, "time", 604800);
        add({"years", "year"}, "time", 31536000); // 365 days
        add({"bytes", "byte"}, "data", 1);
        add({"kilobytes", "kilobyte", "kb"}, "data", 1e3);
        add({"megabytes", "megabyte", "mb"}, "data", 1e6);
        add({"gigabytes", "gigabyte", "gb"}, "data", 1e9);
        return t;
    }();
    return table;
}

std::optional<double> convertTemperature(double value, const QString& from, const QString& to)
{
    auto key = [](const QString& u) -> QString {
        if (u.startsWith(QLatin1String("c")))
            return QStringLiteral("c");
        if (u.startsWith(QLatin1String("f")))
            return QStringLiteral("f");
        if (u.startsWith(QLatin1String("k")))
            return QStringLiteral("k");
        return {};
    };
    static const QStringList names = {"celsius", "c", "fahrenheit", "f", "kelvin", "k", "degrees celsius", "degrees fahrenheit"};
    if (!names.contains(from) || !names.contains(to))
        return std::nullopt;
    const QString f = key(from.section(' ', -1)), t = key(to.section(' ', -1));
    double celsius = value;
    if (f == QLatin1String("f"))
        celsius = (value - 32) * 5 / 9;
    else if (f == QLatin1String("k"))
        celsius = value - 273.15;
    if (t == QLatin1String("f"))
        return celsius * 9 / 5 + 32;
    if (t == QLatin1String("k"))
        return celsius + 273.15;
    return celsius;
}

// ---- the expression parser ------------------------------------------------------------------------

class Parser {
public:
    explicit Parser(QString text) : s(std::move(text)) {}
    std::optional<double> parse()
    {
        auto v = sum();
        skip();
        if (!v || pos != s.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    void skip()
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
    }
    bool take(QChar c)
    {
        skip();
        if (pos < s.size() && s.at(pos) == c) {
            ++pos;
            return true;
        }
        return false;
    }
    std::optional<double> sum()
    {
        auto v = product();
        while (v) {
            if (take('+')) {
                auto r = product();
                if (!r)
                    return std::nullopt;
                *v += *r;
            } else if (take('-')) {
                auto r = product();
                if (!r)
                    return std::nullopt;
                *v -= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> product()
    {
        auto v = power();
        while (v) {
            if (take('*')) {
                auto r = power();
                if (!r)
                    return std::nullopt;
                *v *= *r;
            } else if (take('/')) {
                auto r = power();
                if (!r || *r == 0)
                    return std::nullopt;
                *v /= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> power()
    {
        auto base = unary();
        if (base && take('^')) {
            auto exponent = power();
            if (!exponent)
                return std::nullopt;
            return std::pow(*base, *exponent);
        }
        return base;
    }
    std::optional<double> unary()
    {
        if (take('-')) {
            auto v = unary();
            return v ? std::optional(-*v) : std::nullopt;
        }
        if (take('+'))
            return unary();
        return primary();
    }
    std::optional<double> primary()
    {
        skip();
        if (take('(')) {
            auto v = sum();
            if (!v || !take(')'))
                return std::nullopt;
            return postfix(*v);
        }
        const qsizetype start = pos;
        while (pos < s.size() && (s.at(pos).isDigit() || s.at(pos) == QLatin1Char('.')))
            ++pos;
        if (pos == start)
            return std::nullopt;
        bool ok = false;
        const double v = s.mid(start, pos - start).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return postfix(v);
    }
    double postfix(double v)
    {
        if (take('%'))
            return v / 100;
        return v;
    }
    QString s;
    qsizetype pos = 0;
};

QString normalised(QString lower)
{
    lower.remove(QRegularExpression(QStringLiteral("[?!]+\\s*$")));
    lower.replace(QRegularExpression(QStringLiteral("\\.\\s*$")), QString());
    lower = UtilityCommandService::digitsForNumberWords(lower.simplified());
    lower.replace(QRegularExpression(QStringLiteral("(\\d),(\\d{3})")), QStringLiteral("\\1\\2"));
    return lower.simplified();
}

}

// ---- public --------------------------------------------------------------------------------------

UtilityCommandService::UtilityCommandService(Dependencies environment) : m_env(std::move(environment))
{
    if (!m_env.selectedFiles)
        m_env.selectedFiles = &UtilityCommandService::clipboardFiles;
    if (!m_env.totalMemory)
        m_env.totalMemory = []() -> std::optional<qint64> {
            QFile f(QStringLiteral("/proc/meminfo"));
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            const QString first = QString::fromLatin1(f.readLine());
            const auto m = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB")).match(first);
            if (!m.hasMatch())
                return std::nullopt;
            return m.captured(1).toLongLong() * 1024;
        };
}

QString UtilityCommandService::digitsForNumberWords(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    QStringList out;
    std::optional<double> current;
    double total = 0;
    bool inNumber = false;
    auto flush = [&] {
        if (inNumber)
            out << formatNumber(total + current.value_or(0));
        inNumber = false;
        total = 0;
        current.reset();
    };
    for (const QString& raw : words) {
        QString w = raw;
        // "eighty-five"
        if (w.contains(QLatin1Char('-'))) {
            const QStringList parts = w.split(QLatin1Char('-'));
            if (parts.size() == 2 && smallNumbers().contains(parts[0]) && smallNumbers().contains(parts[1])) {
                if (!inNumber)
                    inNumber = true;
                current = current.value_or(0) + smallNumbers().value(parts[0]) + smallNumbers().value(parts[1]);
                continue;
            }
        }
        if (smallNumbers().contains(w)) {
            const int n = smallNumbers().value(w);
            // "eighty five": the ones join the tens; "five five" are two numbers.
            if (inNumber && current) {
                const qint64 c = qint64(*current);
                const bool joins = (c == 0 && total > 0) || (c >= 100 && c % 100 == 0 && n < 100)
                    || (c % 100 >= 20 && c % 10 == 0 && n < 10);
                if (!joins)
                    flush();
            }
            inNumber = true;
            current = current.value_or(0) + n;
            continue;
        }
        if (inNumber && w == QLatin1String("hundred")) {
            current = current.value_or(1) * 100;
            continue;
        }
        if (inNumber && (w == QLatin1String("thousand") || w == QLatin1String("million"))) {
            total += current.value_or(1) * (w == QLatin1String("thousand") ? 1e3 : 1e6);
            current = 0;
            continue;
        }
        if (w == QLatin1String("and") && inNumber)
            continue;
        flush();
        out << raw;
    }
    flush();
    return out.join(QLatin1Char(' '));
}

QString UtilityCommandService::formatNumber(double value)
{
    if (std::fabs(value - std::round(value)) < 1e-9 && std::fabs(value) < 1e15)
        return QString::number(qint64(std::llround(value)));
    QString s = QString::number(value, 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

std::optional<double> UtilityCommandService::evaluate(const QString& expression)
{
    QString e = normalised(expression.toLower());
    static const std::pair<const char*, const char*> words[] = {
        {"multiplied by", "*"}, {"divided by", "/"}, {"to the power of", "^"}, {"times", "*"}, {"plus", "+"},
        {"minus", "-"}, {"over", "/"}, {"x", "*"}, {"percent", "%"}, {"×", "*"}, {"÷", "/"}};
    for (const auto& [word, symbol] : words)
        e.replace(QRegularExpression(QStringLiteral("(?<![a-z])%1(?![a-z])").arg(QRegularExpression::escape(QString::fromUtf8(word)))),
                  QStringLiteral(" %1 ").arg(QLatin1String(symbol)));
    e = e.simplified();
    if (e.isEmpty() || !e.contains(QRegularExpression(QStringLiteral("\\d"))))
        return std::nullopt;
    if (e.contains(QRegularExpression(QStringLiteral("[a-z]"))))
        return std::nullopt;
    return Parser(e).parse();
}

std::optional<QString> UtilityCommandService::calculate(const QString& request)
{
    QString lower = normalised(request.toLower());
    static const QRegularExpression lead(QStringLiteral("^(hey |ok |okay )?(please )?(can you )?(tell me )?(calculate |compute |what is |what's |whats |how much is )?"));
    const QString body = lower.remove(lead).trimmed();
    const QString number = QStringLiteral("(-?\\d+(?:\\.\\d+)?)");

    // Percentages: "15% of 85", "15 percent of 85".
    static const QRegularExpression percent(QStringLiteral("^%1\\s*(?:%|percent|per cent) of %1$").arg(number));
    if (const auto m = percent.match(body); m.hasMatch()) {
        const double p = m.captured(1).toDouble(), of = m.captured(2).toDouble();
        return QStringLiteral("%1% of %2 = %3").arg(formatNumber(p), formatNumber(of), formatNumber(p * of / 100));
    }
    // Roots: "square root of 144", "the square root of 2", "sqrt 144", "cube root of 27".
    static const QRegularExpression root(QStringLiteral("^(?:the )?(square|cube) root of %1$|^sqrt\\(?\\s*%1\\)?$").arg(number));
    if (const auto m = root.match(body); m.hasMatch()) {
        const bool cube = m.captured(1) == QLatin1String("cube");
        const double v = (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toDouble();
        if (!cube && v < 0)
            return QStringLiteral("The square root of a negative number is not a real number.");
        const double r = cube ? std::cbrt(v) : std::sqrt(v);
        return QStringLiteral("%1 root of %2 = %3").arg(cube ? QStringLiteral("Cube") : QStringLiteral("Square"), formatNumber(v), formatNumber(r));
    }
    // Counts: "how many seconds in a day", "how many feet in 3 miles".
    static const QRegularExpression howMany(QStringLiteral("^how many ([a-z]+) (?:are )?(?:there )?in (?:a |an |one |%1 )?([a-z]+)$").arg(number));
    if (const auto m = howMany.match(body); m.hasMatch()) {
        const auto toIt = units().constFind(m.captured(1)), fromIt = units().constFind(m.captured(3));
        const Unit* to = toIt == units().constEnd() ? nullptr : &toIt.value();
        const Unit* from = fromIt == units().constEnd() ? nullptr : &fromIt.value();
        if (to && from && to->dimension == from->dimension) {
            const double amount = m.captured(2).isEmpty() ? 1 : m.captured(2).toDouble();
            const double result = amount * from->factor / to->factor;
            return QStringLiteral("%1 %2 = %3 %4").arg(formatNumber(amount), from->name, formatNumber(result), to->name);
        }
    }
    // Conversions: "convert 5 feet to centimeters", "5 km in miles", "100 fahrenheit to celsius".
    static const QRegularExpression convert(QStringLiteral("^(?:convert )?%1 ?((?:degrees )?[a-z]+) (?:to|in|into) ((?:degrees )?[a-z]+)$").arg(number));
    if (const auto m = convert.match(body); m.hasMatch()) {
        const double amount = m.captured(1).toDouble();
        const QString fromName = m.captured(2), toName = m.captured(3);
        if (const auto t = convertTemperature(amount, fromName, toName))
            return QStringLiteral("%1 %2 = %3 %4").arg(formatNumber(amount), fromName, formatNumber(std::round(*t * 100) / 100), toName);
        if (units().contains(fromName) && units().contains(toName)) {
            const Unit from = units().value(fromName);
            const Unit to = units().value(toName);
            if (from.dimension != to.dimension)
                return std::nullopt;
            const double result = amount * from.factor / to.factor;
            return QStringLiteral("%1 %2 = %3 %4").arg(formatNumber(amount), from.name, formatNumber(std::round(result * 1e4) / 1e4), to.name);
        }
        return std::nullopt;
    }
    // Plain arithmetic: "12 times 7", "(2 + 3) * 4".
    if (const auto v = evaluate(body)) {
        return QStringLiteral("%1 = %2").arg(body, formatNumber(*v));
    }
    return std::nullopt;
}

std::optional<UtilityCommandService::Result> UtilityCommandService::handle(const QString& request) const
{
    return answer(request, m_env.selectedFiles);
}

std::optional<UtilityCommandService::Result> UtilityCommandService::handle(const QString& request, const QList<QUrl>& selectedFiles) const
{
    return answer(request, [&selectedFiles] { return selectedFiles; });
}

bool UtilityCommandService::handles(const QString& request) const
{
    const QString lower = request.toLower().simplified();
    return !lower.isEmpty() && (calculate(lower) || memoryAnswer(lower) || fileQuestion(lower) || needsReadingTool(lower));
}

bool UtilityCommandService::asksAboutFiles(const QString& request) const
{
    const QString lower = request.toLower().simplified();
    return !lower.isEmpty() && !calculate(lower) && !memoryAnswer(lower) && fileQuestion(lower);
}

std::optional<UtilityCommandService::Result> UtilityCommandService::memoryAnswer(const QString& lower) const
{
    if (!lower.contains(QRegularExpression(QStringLiteral("how much (ram|memory)"))) || !m_env.totalMemory)
        return std::nullopt;
    if (const auto bytes = m_env.totalMemory())
        return Result{QStringLiteral("System"), QStringLiteral("This computer has %1 of memory.").arg(formatSize(*bytes)), QStringLiteral("answer")};
    return std::nullopt;
}

std::optional<UtilityCommandService::Result> UtilityCommandService::answer(const QString& request,
                                                                           const std::function<QList<QUrl>()>& selectedFiles) const
{
    const QString lower = request.toLower().simplified();
    if (lower.isEmpty())
        return std::nullopt;
    if (const auto answer = calculate(lower)) {
        logUtility(QStringLiteral("Agent: utility calculation answered"));
        return Result{QStringLiteral("Calculator"), *answer, QStringLiteral("answer")};
    }
    if (auto memory = memoryAnswer(lower))
        return memory;
    if (const auto ask = fileQuestion(lower))
        return fileAnswer(*ask, selectedFiles());
    // Questions about media and documents that need a reading tool the agent does not run yet.
    // (Conversions and edits go to the extensions' tools: AgentToolRequests.)
    if (needsReadingTool(lower)) {
        logUtility(QStringLiteral("Agent: utility question needs a reading tool"));
        return Result{QStringLiteral("Not Available Yet"),
                      QStringLiteral("Reading a file's bitrate or author is not something the agent can do yet. "
                                     "It can convert, compress and edit files with the installed extensions."),
                      QStringLiteral("unsupported")};
    }
    return std::nullopt;
}

std::optional<UtilityCommandService::FileAsk> UtilityCommandService::fileQuestion(const QString& lower)
{
    if (lower.contains(QRegularExpression(QStringLiteral("what (type|kind) of file"))))
        return FileAsk::type;
    if (lower.contains(QRegularExpression(QStringLiteral("how (big|large) is (this|the|that)( file)?|what size is this|file size"))))
        return FileAsk::size;
    if (lower.contains(QRegularExpression(QStringLiteral("when was (this|it|the file) (created|made|modified|changed)"))))
        return FileAsk::dates;
    if (lower.contains(QRegularExpression(QStringLiteral("(inside|in|contents of) (this|the) (zip|archive)"))))
        return FileAsk::zip;
    return std::nullopt;
}

bool UtilityCommandService::needsReadingTool(const QString& lower)
{
    static const QRegularExpression questions(QStringLiteral("^(please )?(get (the )?video bitrate|who is the author)"));
    return questions.match(lower).hasMatch();
}

UtilityCommandService::Result UtilityCommandService::fileAnswer(FileAsk ask, const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& u : urls)
        if (u.isLocalFile())
            paths << u.toLocalFile();
    if (paths.isEmpty())
        return Result{QStringLiteral("No File Selected"),
                      QStringLiteral("Select a file in your file manager and copy it (Ctrl+C), then ask again."), QStringLiteral("help")};
    logUtility(QStringLiteral("Agent: file question about %1 file(s)").arg(paths.size()));
    QStringList lines;
    QMimeDatabase mimes;
    const QLocale locale;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        if (!info.exists()) {
            lines << QStringLiteral("%1: not found").arg(name);
            continue;
        }
        switch (ask) {
        case FileAsk::type: {
            const QMimeType type = mimes.mimeTypeForFile(info);
            lines << QStringLiteral("%1: %2 (%3)").arg(name, type.comment(), type.name());
            break;
        }
        case FileAsk::size:
            lines << (info.isDir() ? QStringLiteral("%1: a folder").arg(name)
                                   : QStringLiteral("%1: %2 (%3 bytes)").arg(name, formatSize(info.size()), locale.toString(info.size())));
            break;
        case FileAsk::dates: {
            const QDateTime born = info.birthTime();
            const QString created = born.isValid() ? locale.toString(born.toLocalTime(), QLocale::LongFormat) : QStringLiteral("not recorded");
            lines << QStringLiteral("%1: created %2, modified %3").arg(name, created, locale.toString(info.lastModified().toLocalTime(), QLocale::LongFormat));
            break;
        }
        case FileAsk::zip: {
            const auto entries = zipEntries(path);
            if (!entries)
                lines << QStringLiteral("%1: not a zip archive").arg(name);
            else
                lines << QStringLiteral("%1 (%2 items):").arg(name).arg(entries->size()) << *entries;
            break;
        }
        }
    }
    static const char* const titles[] = {"File Type", "File Size", "File Dates", "Zip Contents"};
    return Result{QString::fromLatin1(titles[int(ask)]), lines.join(QLatin1Char('\n')), QStringLiteral("answer")};
}

QString UtilityCommandService::formatSize(qint64 bytes)
{
    const char* const suffixes[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int i = 0;
    while (value >= 1000 && i < 4) {
        value /= 1000;
        ++i;
    }
    if (i == 0)
        return QStringLiteral("%1 %2").arg(bytes).arg(bytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', value < 10 ? 1 : 0), QLatin1String(suffixes[i]));
}

std::optional<QStringList> UtilityCommandService::zipEntries(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = f.size();
    if (size < 22)
        return std::nullopt;
    // The end-of-central-directory record sits in the last 64 KiB + 22 bytes.
    const qint64 tailSize = std::min<qint64>(size, 65557);
    f.seek(size - tailSize);
    const QByteArray tail = f.read(tailSize);
    const qsizetype eocd = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > tail.size())
        return std::nullopt;
    const auto* e = reinterpret_cast<const uchar*>(tail.constData() + eocd);
    const quint16 count = qFromLittleEndian<quint16>(e + 10);
    const quint32 dirSize = qFromLittleEndian<quint32>(e + 12);
    const quint32 dirOffset = qFromLittleEndian<quint32>(e + 16);
    if (qint64(dirOffset) + dirSize > size)
        return std::nullopt;
    f.seek(dirOffset);
    const QByteArray dir = f.read(dirSize);
    QStringList names;
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > dir.size() || dir.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            return std::nullopt;
        const auto* h = reinterpret_cast<const uchar*>(dir.constData() + at);
        const quint16 nameLength = qFromLittleEndian<quint16>(h + 28);
        const quint16 extraLength = qFromLittleEndian<quint16>(h + 30);
        const quint16 commentLength = qFromLittleEndian<quint16>(h + 32);
        if (at + 46 + nameLength > dir.size())
            return std::nullopt;
        names << QString::fromUtf8(dir.mid(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return names;
}

QList<QUrl> UtilityCommandService::clipboardFiles()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::clipboard())
        return {};
    // On X11 another app's list is a round trip to that app, which one that has stopped holds for
    // Qt's timeout: readCopiedFiles asks it off this thread.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !QGuiApplication::clipboard()->ownsClipboard())
        return {};
    return urlsOf(ClipboardSnapshot::capture());
}

void UtilityCommandService::readCopiedFiles(QObject* context, std::function<void(std::optional<QList<QUrl>>)> done,
                                            std::chrono::milliseconds deadline)
{
    ClipboardSnapshot::readOffThread(context, QClipboard::Clipboard, false, [done = std::move(done)](std::optional<ClipboardSnapshot> read) {
        if (!read)
            return done(std::nullopt);
        done(urlsOf(*read));
    }, deadline);
}

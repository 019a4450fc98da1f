#include "Quorin/Utils/Utils.h"

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

namespace Utils {

QString getDir(const QString& name)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    if (programDir.exists(name)) {
        return programDir.absoluteFilePath(name);
    }
    return QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../../../Apps/Quorin/%1/").arg(name))
            .absolutePath());
}

namespace {

bool isVowel(QChar c)
{
    switch (c.toLower().unicode()) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
        return true;
    default:
        return false;
    }
}

QString removeMiddle(QString text)
{
    if (!text.isEmpty()) {
        text.remove(text.size() / 2, 1);
    }
    return text;
}

} // namespace

QString abbreviateMore(const QString& text, int& level)
{
    if (level < 1) {
        level = 1;
        const QString simplified = text.simplified();
        if (simplified != text) {
            return simplified;
        }
    }
    if (level < 2) {
        level = 2;
        QString joined;
        joined.reserve(text.size());
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char(' ') && i + 1 < text.size()) {
                joined += text.at(i + 1).toUpper();
                ++i;
            } else {
                joined += text.at(i);
            }
        }
        if (joined != text) {
            return joined;
        }
    }
    if (level <= 2) {
        for (int i = text.size() - 1; i >= 0; --i) {
            if (isVowel(text.at(i))) {
                QString shorter = text;
                shorter.remove(i, 1);
                return shorter;
            }
        }
        level = 3;
        return removeMiddle(text);
    }
    if (level == 3) {
        return removeMiddle(text);
    }
    return text;
}

std::uint64_t getTotalPhysicalMemoryGb()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return (bytes + (std::uint64_t(1) << 29)) >> 30;
}

} // namespace Utils

#include "StateMap/StateMap.h"

namespace Utils {

bool cloneState(StateMap* map, const std::string& source, const std::string& target)
{
    if (!map) {
        return false;
    }
    const vyx::refptr<Property> from = map->findProperty(source);
    if (!from) {
        return false;
    }
    const vyx::refptr<Property> to = map->getProperty(target);
    to->replace(State::clone(from->state()), true);
    return true;
}

} // namespace Utils

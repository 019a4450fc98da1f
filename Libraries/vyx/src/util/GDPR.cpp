#include "vyx/GDPR.h"

#include <QFileInfo>

namespace Q_GDPR {

QString sanitise(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace Q_GDPR

namespace GDPR {

std::string sanitise(const boost::filesystem::path& path)
{
    return path.filename().string();
}

std::string sanitise(const std::string& path)
{
    return sanitise(boost::filesystem::path(path));
}

} // namespace GDPR

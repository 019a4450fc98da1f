#pragma once

#include <QString>

#include <boost/filesystem/path.hpp>

#include <string>

// Every path that goes into a log message is first cut to its last element, so that logs hold no
// user folder names.
namespace Q_GDPR {
QString sanitise(const QString& path);
}

namespace GDPR {
std::string sanitise(const boost::filesystem::path& path);
std::string sanitise(const std::string& path);
} // namespace GDPR

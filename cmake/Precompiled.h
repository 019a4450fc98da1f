// Headers nearly every translation unit parses: Qt's core containers and strings and the standard
// library. Precompiled once per target so each file doesn't parse them again.
#pragma once

#ifdef __cplusplus
// Targets that don't link Qt get only the standard library.
#if __has_include(<QObject>)
#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
#endif

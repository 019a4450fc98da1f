#include "Quorin/DebugController.h"

#include "Platform/UnitPaths.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StringTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace {

std::atomic<DebugController*> s_debugController { nullptr };

void myCategoryFilter(QLoggingCategory* category)
{
    if (DebugController* controller = s_debugController.load()) {
        controller->logCategoryCallback(category);
    }
}

const QtMsgType kSwitchOrder[] = { QtInfoMsg, QtDebugMsg, QtWarningMsg, QtCriticalMsg };

} // namespace

DebugController::DebugController(StateNode* parent, StateMap& map)
    : QObject(nullptr)
    , StateNode(parent, "Debug", vyx::refptr<StateMap>(&map), true)
{
    qRegisterMetaType<QLoggingCategory*>("QLoggingCategory*");
    m_stateFile = QStringLiteral("/media/qx77-internal/QuorinDebugState.json");

    const QJsonObject root = StateDeSerializer::rootFromFile(platform::unitPath(m_stateFile));
    m_saved = std::make_unique<StateDeSerializer>(stateMap(), nullptr);
    m_saved->setupForReading(root);
    m_saved->restoreNode(this, false, nullptr, true);

    s_debugController.store(this);
    // Qt calls the filter for every existing category while it holds its registry lock; making
    // properties there could create a category and wait on that lock, so those categories are
    // taken up right after the installation.
    m_installing = true;
    m_previousFilter = QLoggingCategory::installFilter(&myCategoryFilter);
    m_installing = false;
    const std::vector<QLoggingCategory*> met = std::move(m_metWhileInstalling);
    m_metWhileInstalling.clear();
    for (QLoggingCategory* category : met) {
        initCategory(category);
    }
}

DebugController::~DebugController()
{
    QLoggingCategory::installFilter(nullptr);
    DebugController* self = this;
    s_debugController.compare_exchange_strong(self, nullptr);
    const QString file = platform::unitPath(m_stateFile);
    QDir().mkpath(QFileInfo(file).absolutePath());
    StateSerializer(stateMap(), nullptr)
        .saveToFile(file, QStringList { QString::fromStdString(path()) + QLatin1Char('/') });
}

QString DebugController::switchText(const QLoggingCategory& category)
{
    QString text;
    for (QtMsgType type : kSwitchOrder) {
        text += category.isEnabled(type) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return text;
}

void DebugController::logCategoryCallback(QLoggingCategory* category)
{
    if (m_previousFilter) {
        m_previousFilter(category);
    }
    if (QThread::currentThread() == thread()) {
        if (m_installing) {
            m_metWhileInstalling.push_back(category);
        } else {
            initCategory(category);
        }
    } else {
        QMetaObject::invokeMethod(this, "initCategory", Qt::QueuedConnection, Q_ARG(QLoggingCategory*, category));
    }
}

void DebugController::initCategory(QLoggingCategory* category)
{
    const std::string name = category->categoryName();
    const vyx::refptr<Property> property = registerProperty(
        name, StringTranslator::createInitialState(switchText(*category).toStdString(), false), Observe | Persistent);
    if (!property) {
        return;
    }
    // A switch saved by an earlier run wins over the category's default levels.
    const QString absolute = QString::fromStdString(property->path());
    if (m_saved && m_saved->containsState(absolute)) {
        m_saved->parseState(m_saved->lookupContainer(), QString(), absolute, property->state());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_categories[property.get()] = Entry { property, category };
    }
    stateChanged(property.get());
}

void DebugController::stateChanged(Property* property)
{
    QLoggingCategory* category = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_categories.find(property);
        if (it == m_categories.end()) {
            return;
        }
        category = it->second.category;
    }
    const vyx::refptr<StringTranslator> translator = property->translatorAs<StringTranslator>();
    if (!translator) {
        return;
    }
    const QString text = translator->string();
    if (text.size() != 4) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        category->setEnabled(kSwitchOrder[i], text.at(i) == QLatin1Char('1'));
    }
}

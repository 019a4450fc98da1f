#include "StateMap/StateSerializer.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/Logging.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"

#include <vyx/GDPR.h>
#include <vyx/PathUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

StateSerializer::StateSerializer(const vyx::refptr<StateMap>& map, StateTransformer* transformer)
    : m_map(map)
    , m_transformer(transformer)
{ }

StateSerializer::~StateSerializer() = default;

void StateSerializer::setupProgressHandler(StateNode::ProgressHandler* handler, const QStringList& paths)
{
    if (handler) {
        handler->done = 0;
        handler->total = static_cast<float>(paths.size());
    }
    m_handler = handler;
}

bool StateSerializer::saveToString(QString& output, const QStringList& paths, StateNode::ProgressHandler* handler)
{
    setupProgressHandler(handler, paths);
    QJsonObject root;
    if (paths.isEmpty() || !m_map) {
        return false;
    }
    bool result = true;
    for (const QString& path : paths) {
        // Every subtree must make it: a file that silently lacks one would lose its values at the
        // next start as surely as a failed save.
        if (!dump(root, path, true, QString())) {
            qCWarning(log_vyx_statemap).noquote() << "Could not write the subtree" << path;
            result = false;
        }
        if (handler) {
            handler->progress(QStringLiteral("Writing ") + path + QStringLiteral("..."), 1.0f / paths.size());
        }
    }
    if (!result) {
        return false;
    }
    QJsonObject document;
    document.insert(QStringLiteral("data"), root);
    output = QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    return true;
}

bool StateSerializer::dump(QJsonObject& object, const QString& path, bool, const QString& typeName)
{
    QString key = vyxUtils::path::lastPathElement(path);
    if (key.isEmpty()) {
        key = QStringLiteral("/");
    }
    if (dumpProperty(object, path, key)) {
        return true;
    }
    return dumpNode(object, path, typeName, key);
}

bool StateSerializer::dumpProperty(QJsonObject& object, const QString& path, const QString& key)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString propertyPath = slash >= 0 ? path.left(slash) : path;
    vyx::refptr<Property> property = m_map->findProperty(propertyPath.toUtf8().toStdString());
    if (!property) {
        return false;
    }
    State state = property->state();
    if (m_transformer) {
        state = m_transformer->transform(propertyPath, state);
    }
    if (vyx::refptr<Translator> translator = property->translator()) {
        QJsonObject entry;
        entry.insert(QStringLiteral("type"), state.type());
        translator->toJson(entry, state);
        object.insert(key, entry);
    }
    return true;
}

bool StateSerializer::dumpNode(QJsonObject& object, const QString& path, const QString& typeName, const QString& key)
{
    vyx::refptr<Property> children = m_map->findProperty((path + QStringLiteral("children")).toUtf8().toStdString());
    if (!children) {
        return true;
    }
    if (children->stateType() != StateTypes::ChildList) {
        return false;
    }
    const State list = children->state();
    QJsonObject node;
    if (!typeName.isEmpty()) {
        node.insert(QStringLiteral("type"), typeName);
    }
    QJsonArray order;
    std::vector<std::pair<std::string, std::string>> entries;
    for (CLTUtils::Child& child : CLTUtils::entries(list)) {
        order.append(QString::fromStdString(child.name));
        entries.emplace_back(std::move(child.name), std::move(child.type));
    }
    node.insert(QStringLiteral("childorder"), order);
    QJsonObject childObjects;
    for (const auto& entry : entries) {
        if (!dump(childObjects, path + QString::fromStdString(entry.first) + QLatin1Char('/'), false,
                QString::fromStdString(entry.second))) {
            return false;
        }
    }
    if (!childObjects.isEmpty()) {
        node.insert(QStringLiteral("children"), childObjects);
    }
    object.insert(key, node);
    return true;
}

bool StateSerializer::writeStringToFile(const QString& text, const QString& fileName)
{
    // The new text goes to a temporary file beside the old one, is forced to disk, and only then
    // takes the old file's name; a power cut at any point leaves one complete file behind.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(log_vyx_statemap).noquote()
            << "Cannot write state file" << Q_GDPR::sanitise(fileName) << ":" << file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        qCWarning(log_vyx_statemap).noquote()
            << "Cannot write state file" << Q_GDPR::sanitise(fileName) << ":" << file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        qCWarning(log_vyx_statemap).noquote()
            << "Cannot replace state file" << Q_GDPR::sanitise(fileName) << ":" << file.errorString();
        return false;
    }
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool StateSerializer::saveToFile(const QString& fileName, const QStringList& paths, StateNode::ProgressHandler* handler)
{
    QString text;
    if (!saveToString(text, paths, handler)) {
        return false;
    }
    return writeStringToFile(text, fileName);
}

#include "StateMap/StateDeSerializer.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/Logging.h"
#include "StateMap/Saturating.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"

#include <vyx/GDPR.h>
#include <vyx/PathUtils.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {

const QString kData = QStringLiteral("data");
const QString kType = QStringLiteral("type");
const QString kChildOrder = QStringLiteral("childorder");
const QString kChildren = QStringLiteral("children");

std::string toStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

// A JSON number as an int, or `fallback` when it is not finite or does not fit: a file may hold
// anything, and converting an out-of-range double is undefined.
int toIntChecked(double value, int fallback)
{
    return saturating::fitsInt32(value) ? saturating::truncateToInt32(value) : fallback;
}

QJsonObject parseRoot(const QByteArray& bytes, const QString& origin)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(log_vyx_statemap).noquote()
            << QStringLiteral("State file %1 is damaged (%2 at byte %3); its values are not restored")
                   .arg(origin,
                       error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object"))
                   .arg(error.offset);
        return QJsonObject();
    }
    return document.object();
}

} // namespace

StateDeSerializer::StateDeSerializer(const vyx::refptr<StateMap>& map, StateTransformer* transformer)
    : m_map(map)
    , m_transformer(transformer)
{ }

StateDeSerializer::~StateDeSerializer()
{
    // Whoever destroys a de-serialiser owns it; it must not ask the map to destroy it again.
    m_detached = true;
    reset();
}

QJsonObject StateDeSerializer::rootFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(log_vyx_statemap).noquote() << "No state file" << Q_GDPR::sanitise(fileName) << "- defaults apply";
        return QJsonObject();
    }
    return parseRoot(file.readAll(), Q_GDPR::sanitise(fileName));
}

QJsonObject StateDeSerializer::rootFromString(const QString& text)
{
    return parseRoot(text.toUtf8(), QStringLiteral("text"));
}

QJsonObject StateDeSerializer::rootFromByteArray(const QByteArray& bytes)
{
    return parseRoot(bytes, QStringLiteral("bytes"));
}

bool StateDeSerializer::setupForReading(const QJsonObject& root)
{
    m_root = root;
    m_data = root.value(kData).toObject();
    m_subset = m_data;
    return true;
}

void StateDeSerializer::setSubsetObject(const QString& path)
{
    const QJsonObject subset = nodeFromPath(m_data, path);
    if (subset.isEmpty()) {
        m_subset = m_data;
        return;
    }
    m_subset = subset;
    m_subsetName = path;
}

QString StateDeSerializer::subsetName() const
{
    return m_data.isEmpty() ? QString() : m_data.begin().key();
}

int StateDeSerializer::estimate(const QJsonObject& entry)
{
    return entry.value(kChildren).toObject().size();
}

QJsonObject StateDeSerializer::nodeFromPath(const QJsonObject& object, const QString& path)
{
    if (object.isEmpty()) {
        return QJsonObject();
    }
    QString rest = path;
    QString key = vyxUtils::path::popFrontElement(rest);
    if (key.isEmpty()) {
        key = path;
    }
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        return QJsonObject();
    }
    const QJsonObject member = it.value().toObject();
    if (rest.isEmpty()) {
        return member;
    }
    return nodeFromPath(member.value(kChildren).toObject(), rest);
}

QString StateDeSerializer::removeBasePath(const QString& basePath, const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    const int at = path.indexOf(basePath);
    if (at < 0) {
        return path;
    }
    return path.mid(at + basePath.size());
}

QJsonObject StateDeSerializer::lookupContainer() const
{
    return m_subsetName.isEmpty() ? m_data : m_subset.value(kChildren).toObject();
}

bool StateDeSerializer::containsState(const QString& path) const
{
    return !nodeFromPath(lookupContainer(), removeBasePath(m_basePath, path)).isEmpty();
}

bool StateDeSerializer::parseState(
    const QJsonObject& container, const QString& basePath, const QString& path, const State& initial)
{
    const QJsonObject entry = nodeFromPath(container, removeBasePath(basePath, path));
    if (entry.isEmpty()) {
        return false;
    }
    return parseState(entry, path, initial, false);
}

bool StateDeSerializer::parseState(const QJsonObject& entry, const QString& path, const State& state, bool force)
{
    vyx::refptr<StateMap> map = m_map.lock();
    if (!map) {
        return false;
    }
    vyx::refptr<Property> property = map->getProperty(toStd(path));
    if (!property->translator()) {
        property->replace(state, false);
    }
    return deserializeState(entry, path, force);
}

int StateDeSerializer::entryType(const QJsonObject& entry)
{
    const QJsonValue value = entry.value(kType);
    if (!value.isDouble()) {
        return 0;
    }
    return toIntChecked(value.toDouble(), -1);
}

bool StateDeSerializer::deserializeState(const QJsonObject& entry, const QString& path, bool force)
{
    vyx::refptr<StateMap> map = m_map.lock();
    if (!map) {
        return false;
    }
    vyx::refptr<Property> property = map->getProperty(toStd(path));
    char* bytes = nullptr;
    State copy = State::clone(property->state(), &bytes);
    const int type = entryType(entry);
    // Ring-buffer handles only mean something inside the process that made them.
    if (!StateTypes::mayCrossProcess(type) || !StateTypes::mayCrossProcess(copy.type())) {
        qCWarning(log_vyx_statemap) << "State file entry of in-process type refused:" << type;
        return false;
    }
    if (!force && (type == -1 || type != copy.type())) {
        return false;
    }
    if (property->factory()) {
        property->factory()->cleanSerializedState(&copy, bytes);
    }
    property->replace(copy, false);
    if (vyx::refptr<Translator> translator = property->translator()) {
        translator->resetNonValueRelated();
        translator->fromJson(entry);
    } else if (force) {
        property->set(map->createInitialState(type), false);
        if (vyx::refptr<Translator> created = property->translator()) {
            created->fromJson(entry);
        }
    }
    if (m_transformer) {
        property->replace(m_transformer->transform(path, copy), false);
    }
    return true;
}

bool StateDeSerializer::parseNode(const QJsonObject& entry, const QString& path)
{
    vyx::refptr<StateMap> map = m_map.lock();
    if (!map) {
        return false;
    }
    // A property entry where a node belongs (a damaged or foreign file): refuse it.
    if (!jsonObjectIsStateNode(entry.value(kType))) {
        qCWarning(log_vyx_statemap) << "State file holds a value where a node belongs; not loaded";
        return false;
    }
    vyx::refptr<Property> children = map->getProperty(toStd(path + kChildren));
    const int type = children->stateType();
    if (type != StateTypes::ChildList && type != -1) {
        return false;
    }
    children->replace(ChildListTranslator::createInitialState(), false);
    vyx::refptr<ChildListTranslator> list = children->translatorAs<ChildListTranslator>();
    if (!list) {
        return false;
    }
    const QJsonArray order = entry.value(kChildOrder).toArray();
    const QJsonObject members = entry.value(kChildren).toObject();
    for (const QJsonValue& nameValue : order) {
        const QString name = nameValue.toString();
        const QJsonObject member = members.value(name).toObject();
        list->addChild(toStd(name), toStd(typeToString(member.value(kType))));
        if (jsonObjectIsStateNode(member.value(kType))) {
            parseNode(member, path + name + QLatin1Char('/'));
        } else {
            deserializeState(member, path + name, false);
        }
    }
    return true;
}

bool StateDeSerializer::restoreNode(StateNode* node, bool recursive, StateNode::ProgressHandler* handler, bool force)
{
    vyx::refptr<StateMap> map = m_map.lock();
    if (!node || !map) {
        return false;
    }
    const QString nodePath = removeBasePath(m_basePath, QString::fromStdString(node->path()));
    const QJsonObject entry = nodeFromPath(m_data, nodePath);
    if (entry.isEmpty()) {
        return false;
    }
    vyx::refptr<Property> children = map->getProperty(node->path() + "/children");
    vyx::refptr<ChildListTranslator> list = children->translatorAs<ChildListTranslator>();
    QStringList leftovers = list ? list->children() : QStringList();

    if (handler && !(handler->done < handler->total && handler->total > 0)) {
        handler->done = 0;
        handler->total = static_cast<float>(estimate(entry));
    }

    const QJsonArray order = entry.value(kChildOrder).toArray();
    const QJsonObject members = entry.value(kChildren).toObject();
    for (const QJsonValue& nameValue : order) {
        const QString name = nameValue.toString();
        const QJsonObject member = members.value(name).toObject();
        if (member.isEmpty()) {
            continue;
        }
        const QString typeText = typeToString(member.value(kType));
        const std::string stdName = toStd(name);
        if (jsonObjectIsStateNode(member.value(kType))) {
            if (handler && handler->done < handler->total && handler->total > 0) {
                handler->progress(
                    QCoreApplication::translate("QObject", "Reading %1...", "Progress in state de-serializer")
                        .arg(name),
                    1.0f / handler->total);
            }
            if (list && !list->hasChild(stdName)) {
                list->addChild(stdName, toStd(typeText));
            }
            vyx::INode* child = node->firstChildNode(stdName);
            if (child && recursive) {
                if (auto* stateChild = dynamic_cast<StateNode*>(child)) {
                    stateChild->restoreFromState(true, handler);
                }
            }
            leftovers.removeAll(name);
        } else {
            const QString propertyPath = nodePath + QLatin1Char('/') + name;
            vyx::refptr<Property> property = map->getProperty(toStd(m_basePath + propertyPath));
            parseState(member, m_basePath + propertyPath, property->state(), force);
            leftovers.removeAll(name);
            if (list && !list->hasChild(stdName)) {
                list->addChild(stdName, "Property");
            }
        }
    }
    for (const QString& name : leftovers) {
        const std::string stdName = toStd(name);
        if (auto* stateChild = dynamic_cast<StateNode*>(node->firstChildNode(stdName))) {
            node->removeChild(stateChild);
        } else {
            node->removeProperty(stdName);
        }
    }
    return true;
}

bool StateDeSerializer::loadFromFile(const QString& fileName, const QString& subsetPath, const QString& basePath)
{
    return loadFromRootObject(rootFromFile(fileName), subsetPath, basePath);
}

bool StateDeSerializer::loadFromString(const QString& text, const QString& subsetPath, const QString& basePath)
{
    return loadFromRootObject(rootFromString(text), subsetPath, basePath);
}

bool StateDeSerializer::loadFromRootObject(const QJsonObject& root, const QString& subsetPath, const QString& basePath)
{
    setupForReading(root);
    const QJsonObject subset = nodeFromPath(m_data, subsetPath);
    if (!subset.isEmpty()) {
        m_subset = subset;
        m_subsetName = subsetPath;
    } else {
        m_subset = m_data;
    }
    m_basePath = basePath;
    bool result = false;
    // Loading replaces the node's child list first; a file without a usable entry for the subset
    // must leave the tree exactly as it was.
    if (m_subset.value(kChildOrder).isArray()) {
        result = parseNode(m_subset, basePath);
    } else {
        qCWarning(log_vyx_statemap).noquote()
            << QStringLiteral("State file has no entry for %1; nothing loaded").arg(subsetPath);
    }
    reset();
    return result;
}

void StateDeSerializer::reset()
{
    m_basePath.clear();
    m_root = QJsonObject();
    m_subsetName.clear();
    m_subset = QJsonObject();
    m_data = QJsonObject();
    if (m_detached) {
        return;
    }
    vyx::refptr<StateMap> map = m_map.lock();
    if (map && map->stateDeSerializer() == this) {
        // Deletes this object: nothing may follow.
        map->resetStateDeSerializer();
    }
}

QString StateDeSerializer::typeToString(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(toIntChecked(value.toDouble() + 0.1, 0));
    }
    return QString();
}

QStringList StateDeSerializer::unorderedChildStringList(const QJsonArray& array)
{
    QStringList names;
    for (const QJsonValue& value : array) {
        names.append(value.toString());
    }
    return names;
}

bool StateDeSerializer::isNode(const QJsonObject& object)
{
    return object.value(kType).isString();
}

bool StateDeSerializer::jsonObjectIsStateNode(const QJsonValue& value)
{
    return !value.isDouble();
}

#include "StateMapQml/StringListTranslatorPropertyModel.h"

#include <StateMap/ChildListTranslator.h>
#include <StateMap/SelectableStringListTranslator.h>
#include <StateMap/StringListTranslator.h>
#include <StateMap/TwoStateTranslator.h>

#include <algorithm>

StringListPropertyRows::StringListPropertyRows(QPropertyObserver::StateChangeForwarder* forwarder)
    : m_forwarder(forwarder)
{ }

StringListPropertyRows::~StringListPropertyRows()
{
    if (m_stateProperty && m_observed) {
        m_observed->removeObserver(m_forwarder);
    }
}

bool StringListPropertyRows::setStateProperty(QObjProperty* property)
{
    if (property == m_stateProperty) {
        return false;
    }
    if (m_stateProperty && m_observed) {
        m_observed->removeObserver(m_forwarder);
    }
    m_stateProperty = property;
    if (property) {
        m_observed = vyx::refptr<Property>(property->prop());
        if (m_observed) {
            m_observed->addObserver(m_forwarder);
        }
    }
    return true;
}

bool StringListPropertyRows::concerns(Property* property) const
{
    return m_stateProperty ? property == m_observed.get() : property == nullptr;
}

bool StringListPropertyRows::apply(QStringListModel& model, const QStringList& next)
{
    if (next == m_applied) {
        return false;
    }
    int row = 0;
    while (row < model.rowCount()) {
        if (next.contains(model.data(model.index(row), Qt::DisplayRole).toString(), Qt::CaseSensitive)) {
            ++row;
        } else {
            model.removeRows(row, 1);
        }
    }
    for (int i = 0; i < next.size(); ++i) {
        if (!m_applied.contains(next[i], Qt::CaseSensitive)) {
            const int at = std::min(i, model.rowCount());
            model.insertRows(at, 1);
            model.setData(model.index(at), next[i], Qt::EditRole);
        }
    }
    m_applied = next;
    // Membership alone misses a new order or a string that occurs more or less often; a view
    // showing old rows would then highlight the wrong entry for the selection's indices.
    if (model.stringList() != next) {
        model.setStringList(next);
    }
    return true;
}

StringListTranslatorPropertyModel::StringListTranslatorPropertyModel(QObject* parent)
    : QStringListModel(parent)
    , QPropertyObserver(false)
    , m_rows(forwarder())
{ }

StringListTranslatorPropertyModel::~StringListTranslatorPropertyModel()
{
    detachForwarder();
}

void StringListTranslatorPropertyModel::setStateProperty(QObjProperty* property)
{
    if (m_rows.setStateProperty(property)) {
        emit statePropertyChanged();
    }
}

QStringList StringListTranslatorPropertyModel::stringsOf(Property* property)
{
    const vyx::refptr<Translator> translator = property ? property->translator() : vyx::refptr<Translator>();
    if (auto* twoState = dynamic_cast<TwoStateTranslator*>(translator.get())) {
        return twoState->getQStringList();
    }
    if (auto* strings = dynamic_cast<StringListTranslator*>(translator.get())) {
        return strings->getQStringList();
    }
    QStringList list;
    if (auto* children = dynamic_cast<ChildListTranslator*>(translator.get())) {
        const int count = children->numChildren();
        for (int i = 0; i < count; ++i) {
            list.append(QString::fromStdString(children->childAt(i)));
        }
    }
    return list;
}

void StringListTranslatorPropertyModel::stateChanged(Property* property)
{
    if (m_rows.concerns(property)) {
        m_rows.apply(*this, stringsOf(m_rows.observed()));
    }
}

SelectableStringListTranslatorPropertyModel::SelectableStringListTranslatorPropertyModel(QObject* parent)
    : QStringListModel(parent)
    , QPropertyObserver(false)
    , m_rows(forwarder())
{ }

SelectableStringListTranslatorPropertyModel::~SelectableStringListTranslatorPropertyModel()
{
    detachForwarder();
}

void SelectableStringListTranslatorPropertyModel::setStateProperty(QObjProperty* property)
{
    if (m_rows.setStateProperty(property)) {
        emit statePropertyChanged();
    }
}

SelectableStringListTranslator* SelectableStringListTranslatorPropertyModel::_translator() const
{
    QObjProperty* property = m_rows.stateProperty();
    if (!property || !property->prop()) {
        return nullptr;
    }
    return dynamic_cast<SelectableStringListTranslator*>(property->translator());
}

QVariant SelectableStringListTranslatorPropertyModel::data(const QModelIndex& index, int role) const
{
    if (role != SelectedRole) {
        return QStringListModel::data(index, role);
    }
    SelectableStringListTranslator* translator = _translator();
    if (index.row() < 0 || index.row() >= rowCount() || !translator) {
        return QVariant();
    }
    return translator->selection().contains(index.row());
}

bool SelectableStringListTranslatorPropertyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != SelectedRole) {
        return QStringListModel::setData(index, value, role);
    }
    SelectableStringListTranslator* translator = _translator();
    if (index.row() < 0 || index.row() >= rowCount() || !translator) {
        return false;
    }
    QList<int> selection = translator->selection();
    if (value.toBool()) {
        if (!selection.contains(index.row())) {
            selection.append(index.row());
        }
    } else {
        selection.removeAll(index.row());
    }
    translator->setSelection(selection);
    return true;
}

QHash<int, QByteArray> SelectableStringListTranslatorPropertyModel::roleNames() const
{
    QHash<int, QByteArray> names = QStringListModel::roleNames();
    names.insert(SelectedRole, QByteArrayLiteral("selected"));
    return names;
}

void SelectableStringListTranslatorPropertyModel::stateChanged(Property* property)
{
    if (!m_rows.concerns(property)) {
        return;
    }
    // The property's own translator, not the handle's cache: the report may come from the thread
    // that changed the property.
    const vyx::refptr<SelectableStringListTranslator> translator = m_rows.observed()
        ? m_rows.observed()->translatorAs<SelectableStringListTranslator>()
        : vyx::refptr<SelectableStringListTranslator>();
    if (!m_rows.apply(*this, translator ? translator->getQStringList() : QStringList())) {
        // Same entries: the selection alone may have changed, and views read it per row.
        beginResetModel();
        endResetModel();
    }
}

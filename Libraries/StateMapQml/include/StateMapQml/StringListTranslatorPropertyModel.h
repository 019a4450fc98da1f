#pragma once

#include "StateMapQml/QObjProperty.h"
#include "StateMapQml/QPropertyObserver.h"

#include <QStringList>
#include <QStringListModel>

class SelectableStringListTranslator;

// What both list models share: the property they follow and the list last brought into their
// rows. Not a QObject: each model keeps QStringListModel as its only QObject base.
class StringListPropertyRows
{
public:
    // `forwarder` is the model's own; the property lists it among its observers while followed.
    explicit StringListPropertyRows(QPropertyObserver::StateChangeForwarder* forwarder);
    ~StringListPropertyRows();

    QObjProperty* stateProperty() const { return m_stateProperty; }
    // False when `property` is already the one followed. Starting to follow a property with a
    // state reports that state at once, on the calling thread.
    bool setStateProperty(QObjProperty* property);
    Property* observed() const { return m_stateProperty ? m_observed.get() : nullptr; }
    // Whether a report about `property` concerns the property followed.
    bool concerns(Property* property) const;

    // Brings the rows in line with `next`: rows whose string left are removed, strings that
    // came are inserted at their place, so unchanged rows keep their identity for the views;
    // when that leaves another order or other repetitions, the rows are reset to `next`.
    // False when `next` is the list applied last and nothing was done.
    bool apply(QStringListModel& model, const QStringList& next);

private:
    QPropertyObserver::StateChangeForwarder* m_forwarder;
    vyx::refptr<Property> m_observed;
    QObjProperty* m_stateProperty = nullptr;
    QStringList m_applied;
};

// The strings of a string-list, two-state or child-list property as rows of a list model, kept in
// step with the property. Lives on its QML engine's thread; the property reports to it directly
// on the thread that changes it, which for the properties views bind is that thread.
class StringListTranslatorPropertyModel : public QStringListModel, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* stateProperty READ getStateProperty WRITE setStateProperty NOTIFY statePropertyChanged)
public:
    explicit StringListTranslatorPropertyModel(QObject* parent = nullptr);
    ~StringListTranslatorPropertyModel() override;

    QObjProperty* getStateProperty() const { return m_rows.stateProperty(); }
    void setStateProperty(QObjProperty* property);

    void stateChanged(Property* property) override;

    // What the rows show of `property`: the texts of a two-state property, the entries of a
    // string list, the names of a child list's children; none for other kinds or none at all.
    static QStringList stringsOf(Property* property);

signals:
    void statePropertyChanged();

private:
    StringListPropertyRows m_rows;
};

// The entries of a selectable string-list property as rows, with the role "selected" that reads
// and changes the property's selection.
class SelectableStringListTranslatorPropertyModel : public QStringListModel, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* stateProperty READ stateProperty WRITE setStateProperty NOTIFY statePropertyChanged)
public:
    static constexpr int SelectedRole = Qt::UserRole + 1;

    explicit SelectableStringListTranslatorPropertyModel(QObject* parent = nullptr);
    ~SelectableStringListTranslatorPropertyModel() override;

    QObjProperty* stateProperty() const { return m_rows.stateProperty(); }
    void setStateProperty(QObjProperty* property);

    QVariant data(const QModelIndex& index, int role) const override;
    // "selected" true adds the row to the selection, false takes it out.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    void stateChanged(Property* property) override;

    SelectableStringListTranslator* _translator() const;
    Property* _property() const { return m_rows.observed(); }

signals:
    void statePropertyChanged();

private:
    StringListPropertyRows m_rows;
};

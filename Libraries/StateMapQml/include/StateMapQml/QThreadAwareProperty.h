#pragma once

#include "StateMapQml/MetaTypes.h"
#include "StateMapQml/QPropertyObserver.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

// A controller thread's handle of one property: a private translator of the property's kind,
// living on the handle's thread and fed from the tree's notifications, so that controller QML
// never touches the tree thread's translator. Three threads meet here: the handle's own (QML,
// changeTranslator), the one the tree reports on (translatorChanged, stateChanged) and whichever
// writes the property through the private translator.
class QThreadAwareProperty : public QObject, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)
    Q_PROPERTY(int translatorType READ translatorType NOTIFY translatorChanged)
    Q_PROPERTY(QString path READ path NOTIFY translatorChanged)
public:
    QThreadAwareProperty(Property* property, QObject* parent);
    ~QThreadAwareProperty() override;

    Property* prop() const { return m_property.get(); }

    // Null from any thread but the handle's own: no QObject of a foreign thread reaches QML.
    Q_INVOKABLE Translator* translator();
    Q_INVOKABLE int translatorType();
    QString path() const;

    // Reporting thread.
    void translatorChanged(Property* property, Translator* translator) override;
    void stateChanged(Property* property) override;

public slots:
    // The handle's own thread; posted there when the change was reported elsewhere.
    void changeTranslator(vyx::refptr<Translator> translator);

signals:
    void translatorChanged();

private:
    vyx::refptr<Property> m_property;
    // Guards the private translator's handle and the filling of its state, so that the
    // reporting thread never uses a translator the handle's thread is releasing and a refresh
    // never overwrites a newer state with an older one.
    std::mutex m_translatorLock;
    vyx::refptr<Translator> m_translator;
    std::atomic<int32_t> m_pending { 0 };
};

#include "StateMapQml/QThreadAwareProperty.h"

#include <StateMap/RedirectProperty.h>
#include <StateMap/StateMap.h>
#include <StateMap/TranslatorFactory.h>

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QThread>

namespace {

Q_LOGGING_CATEGORY(lcThreadAware, "vyx.statemap.threadawareproperty", QtWarningMsg)

QString threadId()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// Sets the translator to the current state of the property it is bound to (for a redirect, its
// target: the redirect's own state is not the value shown).
void fill(Translator* translator)
{
    if (vyx::refptr<Property> bound = translator->property()) {
        translator->setState(bound->state());
    }
}

} // namespace

QThreadAwareProperty::QThreadAwareProperty(Property* property, QObject* parent)
    : QObject(parent)
    , m_property(property)
{
    if (m_property) {
        m_property->addObserver(forwarder());
    }
}

QThreadAwareProperty::~QThreadAwareProperty()
{
    if (m_property) {
        m_property->removeObserver(forwarder());
    }
    detachForwarder();
    std::lock_guard<std::mutex> guard(m_translatorLock);
    m_translator.reset();
}

Translator* QThreadAwareProperty::translator()
{
    if (QThread::currentThread() != thread()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_translatorLock);
    return m_translator.get();
}

int QThreadAwareProperty::translatorType()
{
    return m_property ? m_property->stateType() : -1;
}

QString QThreadAwareProperty::path() const
{
    return m_property ? QString::fromStdString(m_property->path()) : QString();
}

void QThreadAwareProperty::translatorChanged(Property* property, Translator*)
{
    ++m_pending;
    vyx::refptr<Property> source(property);
    if (dynamic_cast<RedirectProperty*>(property)) {
        if (vyx::refptr<StateMap> map = m_property->map()) {
            source = map->getProperty(property->path());
        }
    }
    vyx::refptr<Translator> created;
    const int type = source->stateType();
    if (type != -1) {
        created = source->factory()->createTranslator(vyx::weakptr<Property>(source.get()), type);
    }
    if (created) {
        created->setState(source->state());
        created->moveToThread(thread());
    }
    if (QThread::currentThread() == thread()) {
        qCDebug(lcThreadAware) << "Calling changeTranslator";
        changeTranslator(created);
    } else {
        qCDebug(lcThreadAware) << "Invoking changeTranslator";
        QMetaObject::invokeMethod(
            this, "changeTranslator", Qt::QueuedConnection, Q_ARG(vyx::refptr<Translator>, created));
    }
}

void QThreadAwareProperty::changeTranslator(vyx::refptr<Translator> translator)
{
    qCDebug(lcThreadAware).noquote() << "Changing Translator (" + threadId() + ")";
    QQmlEngine::setObjectOwnership(translator.get(), QQmlEngine::CppOwnership);
    {
        std::lock_guard<std::mutex> guard(m_translatorLock);
        m_translator = translator;
        // Changes reported while this change was under way were held back from the old
        // translator; the new one was filled when the change began, so bring it up to date.
        if (--m_pending == 0 && m_translator) {
            fill(m_translator.get());
        }
    }
    emit translatorChanged();
    qCDebug(lcThreadAware).noquote() << "Done (" + threadId() + ")";
}

void QThreadAwareProperty::stateChanged(Property*)
{
    vyx::refptr<Translator> current;
    {
        std::lock_guard<std::mutex> guard(m_translatorLock);
        if (!m_translator || m_pending.load() != 0) {
            return;
        }
        current = m_translator;
        fill(current.get());
    }
    current->onStateChanged();
}

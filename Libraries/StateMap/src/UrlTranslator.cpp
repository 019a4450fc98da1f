#include "StateMap/UrlTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <cstring>

namespace {

bool isUrlState(const State& state)
{
    return state.type() == StateTypes::Url;
}

void reportWrongType()
{
    qCDebug(log_vyx_statemap_translator) << "Url: Wrong Type";
}

} // namespace

UrlTranslator::UrlTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

UrlTranslator::UrlTranslator()
    : Translator()
{ }

State UrlTranslator::stateFromUrl(const QUrl& url, bool resend, bool editable)
{
    return StateTypes::url(url, resend, editable);
}

State UrlTranslator::createInitialState(const QUrl& url, bool resend)
{
    return stateFromUrl(url, resend, true);
}

QUrl UrlTranslator::urlFromState(const State& state)
{
    if (!isUrlState(state) || state.size() <= 2 || !state.data()) {
        return QUrl();
    }
    const auto length = static_cast<size_t>(state.size() - 2);
    const void* zero = std::memchr(state.data(), 0, length);
    const size_t used = zero ? static_cast<size_t>(static_cast<const char*>(zero) - state.data()) : length;
    return QUrl(QString::fromUtf8(state.data(), static_cast<int>(used)), QUrl::TolerantMode);
}

QUrl UrlTranslator::url()
{
    const State state = propertyState();
    if (!isUrlState(state)) {
        reportWrongType();
        return QUrl();
    }
    return urlFromState(state);
}

QString UrlTranslator::string()
{
    return url().toString();
}

bool UrlTranslator::isLocalFile()
{
    return url().isLocalFile();
}

bool UrlTranslator::editable()
{
    const State state = propertyState();
    if (!isUrlState(state)) {
        reportWrongType();
        return false;
    }
    return state.size() >= 1 && state.readByte(state.size() - 1) != 0;
}

void UrlTranslator::setEditable(bool editableFlag)
{
    const State state = propertyState();
    if (!isUrlState(state)) {
        reportWrongType();
        return;
    }
    // A state shorter than its two flag bytes is rebuilt as the empty URL with those flags.
    const State source = state.size() >= 2 ? state : stateFromUrl(QUrl(), false, true);
    char* d = nullptr;
    State next = State::clone(source, &d);
    d[next.size() - 1] = editableFlag ? 1 : 0;
    sendStateReplace(next);
}

void UrlTranslator::setUrl(const QUrl& newUrl)
{
    const State state = propertyState();
    if (!isUrlState(state)) {
        reportWrongType();
        return;
    }
    const bool resend = state.size() >= 2 && state.readByte(state.size() - 2) != 0;
    const bool editableFlag = state.size() >= 2 ? state.readByte(state.size() - 1) != 0 : true;
    if (newUrl == urlFromState(state)) {
        if (resend) {
            sendStateReplace(state);
        }
        return;
    }
    sendStateReplace(stateFromUrl(newUrl, resend, editableFlag));
}

void UrlTranslator::onStateChanged()
{
    emit urlChanged();
    emit editableChanged();
    Translator::onStateChanged();
}

void UrlTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("url"), urlFromState(state).toString());
}

void UrlTranslator::fromJson(QJsonObject json)
{
    const QUrl stored(json.value(QStringLiteral("url")).toString(), QUrl::TolerantMode);
    if (stored != url()) {
        setUrl(stored);
    }
}

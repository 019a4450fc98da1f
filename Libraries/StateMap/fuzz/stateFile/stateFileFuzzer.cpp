// State files are outside input: a damaged, foreign or hostile file must give defaults or be
// refused, never crash. The input is used as a whole state file the way the client uses one:
// installed before its nodes register, replayed onto a node, and loaded as a subtree.
#include "../FuzzSupport.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateNode.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TranslatorFactory.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> s_dir;

class Client : public StateNode
{
public:
    explicit Client(const vyx::refptr<StateMap>& map)
        : StateNode(nullptr, "Client", map, false)
    {
        registerProperty("Name", StringTranslator::createInitialState("Default", false), Observe | Persistent);
        registerProperty("Volume", DoubleTranslator::createInitialState(0.5), Persistent);
        preferences = vyx::make<StateNode>(StateNodeDefinition { this, map, "Preferences" });
        preferences->registerProperty("Theme", StringTranslator::createInitialState("Light", false), Persistent);
    }
    ~Client() override { cleanForDestruction(true); }
    vyx::refptr<StateNode> preferences;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtMessages();
    s_dir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString file = s_dir->filePath("state.json");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        out.write(bytes);
    }
    vyx::refptr<StateMap> map = makeFuzzMap();
    {
        map->setStateDeSerializer(file);
        vyx::refptr<Client> client = vyx::make<Client>(map);
        client->restoreFromState(true, nullptr);
        map->resetStateDeSerializer();
        map->updateObservers();

        StateDeSerializer loader(map, nullptr);
        loader.loadFromRootObject(StateDeSerializer::rootFromByteArray(bytes), "/Client/", "/Client/");
        StateDeSerializer subset(map, nullptr);
        subset.loadFromRootObject(StateDeSerializer::rootFromByteArray(bytes), "/Client/Preferences", "/Loaded/");

        // Whatever was read must save again.
        QString text;
        StateSerializer(map, nullptr).saveToString(text, { "/Client/" });
    }
    return 0;
}

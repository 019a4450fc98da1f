// String lists come from drives (collections, playlists) and peers. Both list models follow any
// sequence of list, selectable-list, two-state and child-list states, well formed or raw bytes,
// and writes of "selected", under Qt's model tester; their rows always end equal to the list.
// Input: steps of one operation byte followed by its arguments.
#include "../../../StateMap/fuzz/FuzzSupport.h"

#include "StateMapQml/StringListTranslatorPropertyModel.h"

#include <StateMap/ChildListTranslator.h>
#include <StateMap/SelectableStringListTranslator.h>
#include <StateMap/StateTypes.h>
#include <StateMap/StringListTranslator.h>
#include <StateMap/TwoStateTranslator.h>

#include <QAbstractItemModelTester>

#include <cstdint>
#include <cstdlib>

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_at++]; }
    // Few short strings from a small alphabet, so that lists share, repeat and reorder entries.
    QStringList strings()
    {
        QStringList list;
        const int count = byte() % 8;
        for (int i = 0; i < count; ++i) {
            const uint8_t b = byte();
            list.append(QString(QChar('A' + (b & 7))).repeated(1 + (b >> 6)));
        }
        return list;
    }
    QList<int> selection()
    {
        QList<int> list;
        const uint8_t bits = byte();
        for (int i = 0; i < 8; ++i) {
            if (bits & (1 << i)) {
                list.append(i);
            }
        }
        return list;
    }
    State raw()
    {
        static const int32_t types[]
            = { StateTypes::StringList, StateTypes::SelectableStringList, StateTypes::TwoState, StateTypes::ChildList };
        const int32_t type = types[byte() % 4];
        const size_t length = std::min<size_t>(byte(), m_size - std::min(m_at, m_size));
        State state = makeState(type, m_data + m_at, length);
        m_at += length;
        return state;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vyx::refptr<StateMap> map = makeFuzzMap();
    vyx::refptr<Property> property = map->getProperty("/Client/Librarian/Collections");
    QObjProperty handle(property, nullptr);
    StringListTranslatorPropertyModel plain;
    SelectableStringListTranslatorPropertyModel choice;
    QAbstractItemModelTester plainTester(&plain, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester choiceTester(&choice, QAbstractItemModelTester::FailureReportingMode::Fatal);
    plain.setStateProperty(&handle);
    choice.setStateProperty(&handle);

    Input input(data, size);
    while (!input.atEnd()) {
        switch (input.byte() % 7) {
        case 0:
            property->replace(StringListTranslator::createInitialState(0, 0, input.strings(), 0, false), true);
            break;
        case 1: {
            const QList<int> selection = input.selection();
            property->replace(
                SelectableStringListTranslator::createInitialState(0, 0, selection, input.strings(), input.byte() & 1),
                true);
            break;
        }
        case 2:
            property->replace(TwoStateTranslator::createInitialState(input.byte() & 1, false, "Off", "On", true), true);
            break;
        case 3:
            property->replace(ChildListTranslator::createInitialState(input.strings()), true);
            break;
        case 4:
            property->replace(input.raw(), true);
            break;
        case 5: {
            const int row = input.byte() % 10 - 1;
            choice.setData(choice.index(row, 0).isValid() ? choice.index(row, 0) : choice.index(0, 0).sibling(row, 0),
                bool(input.byte() & 1), SelectableStringListTranslatorPropertyModel::SelectedRole);
            break;
        }
        default:
            // Letting go and taking the handle again refills from the current state.
            plain.setStateProperty(nullptr);
            choice.setStateProperty(nullptr);
            plain.setStateProperty(&handle);
            choice.setStateProperty(&handle);
            break;
        }
        if (property->translator()
            && plain.stringList() != StringListTranslatorPropertyModel::stringsOf(property.get())) {
            std::abort();
        }
        for (int row = 0; row < choice.rowCount(); ++row) {
            choice.data(choice.index(row, 0), SelectableStringListTranslatorPropertyModel::SelectedRole);
        }
    }
    return 0;
}

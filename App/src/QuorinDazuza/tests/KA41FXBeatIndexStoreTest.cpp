#include "QuorinDazuza/KA41FXBeatIndexStore.h"

#include <gtest/gtest.h>

TEST(KA41FXBeatIndexStoreTest, BitCrushKeepsItsOwnSlotAndOthersShareOne)
{
    KA41FXBeatIndexStore store;
    EXPECT_EQ(store.restore("Echo", 3), 3);
    EXPECT_EQ(store.index("Echo"), -1);

    store.store("Echo", 5);
    EXPECT_EQ(store.restore("Reverb", 2), 5) << "every other effect shares the slot";
    EXPECT_EQ(store.restore("Bit Crush", 1), 1);

    store.store("Bit Crush", 4);
    EXPECT_EQ(store.restore("Bit Crush", 1), 4);
    EXPECT_EQ(store.restore("bit crush", 1), 5) << "the name is compared with its case";

    store.store("Echo", -2);
    EXPECT_EQ(store.restore("Echo", 7), 7);
    EXPECT_EQ(store.index("Echo"), -2);
    EXPECT_EQ(store.index("Bit Crush"), 4);
}

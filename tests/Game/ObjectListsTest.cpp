// The per-event object lists: inherited handlers, the key-code range and the collision pairs.
#include <gtest/gtest.h>

#include "Files/Run/Run_Game.h"
#include "support/ObjectRoomFixture.h"

using fixture::Ev;
using fixture::Obj;

namespace {
// Loads small object tables, builds the per-event lists from them and compares the result with the
// expected object indices. An object's index is its position in the LoadObjects call, so parents,
// collision events and expectations all depend on that order. ObjectLists_Build has to run after
// the load, and TearDown frees the lists before the base fixture takes its tables down.
class ObjectLists : public fixture::Tables {
protected:
    void TearDown() override {
        ObjectLists_Free();
        fixture::Tables::TearDown();
    }
};

// The list's length comes from a separate call, so the count bounds the copy; a null list becomes
// an empty vector.
std::vector<int32_t> Listed(int32_t type, int32_t subtype) {
    const int32_t* l = ObjectLists_Get(type, subtype);
    return l ? std::vector<int32_t>(l, l + ObjectLists_Count(type, subtype)) : std::vector<int32_t>();
}
}  // namespace

TEST_F(ObjectLists, InheritedEventsAndEveryKeyCode) {
    ASSERT_TRUE(fixture::LoadObjects({
        Obj("base", -1, {Ev(2, 3), Ev(5, 200), Ev(9, 255), Ev(6, 129)}),
        Obj("child", 0),
        Obj("other", -1, {Ev(3, 1)}),
    }));
    ObjectLists_Build();
    EXPECT_EQ(Listed(2, 3), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Listed(5, 200), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Listed(9, 255), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Listed(3, 1), (std::vector<int32_t>{2}));
    // Mouse subtypes stop at 128; nothing is listed outside the table.
    EXPECT_TRUE(Listed(6, 129).empty());
    EXPECT_EQ(ObjectLists_Count(11, 0), 0);
    EXPECT_EQ(ObjectLists_Count(5, 256), 0);
}

TEST_F(ObjectLists, CollisionPairsAreStoredOnceFromTheSideThatHasTheEvent) {
    // Objects 3 and 4 name each other and give one pair; object 1 names itself and gives {1, 1}.
    ASSERT_TRUE(fixture::LoadObjects({
        Obj("o0"),
        Obj("self", -1, {Ev(4, 1)}),
        Obj("o2"),
        Obj("both3", -1, {Ev(4, 4)}),
        Obj("both4", -1, {Ev(4, 3)}),
        Obj("one5", -1, {Ev(4, 2)}),
        Obj("kid6", 2),
    }));
    ObjectLists_Build();
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < ObjectLists_PairCount(); ++i) pairs.emplace_back(ObjectLists_Pairs()[i].first, ObjectLists_Pairs()[i].second);
    // An event against object 2 also pairs with its child 6.
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {3, 4}, {5, 2}, {5, 6}}));
    // Object 5 has event 4/2, yet collisions appear as pairs and not in the per-event lists.
    EXPECT_EQ(ObjectLists_Count(4, 2), 0);
}

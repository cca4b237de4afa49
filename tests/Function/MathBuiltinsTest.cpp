// The maths, random and geometry built-ins, called through the registry.
#include <cmath>
#include <set>

#include "tests/Function/Call.h"

using call::Call;
using call::Check;
using call::R;
using call::S;

namespace {
// About 8.7e-8 above true pi, so the sine of this value is a tiny negative number and not 0, which
// is what the snapping rows below rely on.
constexpr double kPi = 3.1415927410125732;  // single-precision pi, as the player uses it
// The answer the tables expect from round, floor and ceil for NaN and for results that do not fit
// a signed 32-bit integer.
constexpr double kMinInt = -2147483648.0;
}  // namespace

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range applies to the rounded
// result, not the argument: floor of 2147483647.9 still fits as 2147483647, while ceil of
// 2147483647.5 would be 2147483648 and answers kMinInt.
TEST(MathBuiltins, RoundingAndElementaryFunctions) {
    Check({
        {"round", {-2.5}, R(-2)},
        {"round", {2.5}, R(2)},
        {"round", {3.5}, R(4)},
        {"floor", {-0.5}, R(-1)},
        {"ceil", {1.2}, R(2)},
        {"round", {3e9}, R(kMinInt)},
        {"floor", {3e9}, R(kMinInt)},
        {"ceil", {3e9}, R(kMinInt)},
        {"floor", {NAN}, R(kMinInt)},
        {"ceil", {NAN}, R(kMinInt)},
        {"floor", {-2147483647.5}, R(kMinInt)},
        {"floor", {-2147483648.5}, R(kMinInt)},
        {"floor", {2147483647.9}, R(2147483647)},
        {"floor", {-3}, R(-3)},
        {"floor", {2.9}, R(2)},
        {"ceil", {2147483646.5}, R(2147483647)},
        {"ceil", {2147483647.5}, R(kMinInt)},
        {"ceil", {-2147483648.5}, R(kMinInt)},
        {"ceil", {-0.5}, R(0)},
        {"ceil", {-3}, R(-3)},
        {"abs", {-1.1}, R(static_cast<float>(1.1))},
        {"sign", {-3}, R(-1)},
        {"sign", {0}, R(0)},
        {"sign", {0.1}, R(1)},
        {"frac", {-1.5}, R(-0.5)},
        {"sqr", {-3}, R(9)},
        {"logn", {8, 2}, R(3)},
        {"log2", {8}, R(3)},
        {"log10", {1000}, R(3)},
        {"power", {2, 10}, R(1024)},
        {"degtorad", {180}, R(kPi)},
        {"radtodeg", {kPi}, R(180)},
        // No error for values outside the functions' domains.
        {"sqrt", {-1}, R(NAN)},
        {"ln", {0}, R(-HUGE_VAL)},
    });
}

// Arguments are narrowed to float before the domain test: 1.00000001 becomes exactly 1 and gives
// pi / 2, while 1.1 stays outside and gives 0 with an error. NaN counts as outside too. Results
// near zero, such as tan of 1e-8, become 0.
TEST(MathBuiltins, TrigonometryRoundsToSinglePrecisionAndSnapsTinyResults) {
    Check({
        {"sin", {kPi}, R(0)},
        {"cos", {90 * kPi / 180}, R(0)},
        {"sin", {kPi / 6}, R(static_cast<float>(std::sin(static_cast<float>(kPi / 6))))},
        {"tan", {0.00000001}, R(0)},
        {"arctan2", {1, 1}, R(static_cast<float>(std::atan2(1.0, 1.0)))},
        {"arctan2", {0, -1}, R(kPi)},
        {"arcsin", {1.00000001}, R(static_cast<float>(kPi / 2))},
        {"arccos", {1}, R(0)},
        {"arcsin", {1.1}, R(0), "Error in function arcsin()."},
        {"arccos", {-2}, R(0), "Error in function arccos()."},
        {"arcsin", {NAN}, R(0), "Error in function arcsin()."},
    });
}

// An even count takes the upper of the two middle values, not their mean: 1, 2, 3, 4 gives 3.
// Empty argument lists answer 0, and one string among the numbers turns the whole answer into 0
// with an error.
TEST(MathBuiltins, Aggregates) {
    Check({
        {"min", {3, 1, 2}, R(1)},
        {"max", {3, 1, 2}, R(3)},
        {"min", {}, R(0)},
        {"min", {1, "a", 0}, R(0), "Error min(): illegal argument; strings not permitted"},
        {"max", {"a"}, R(0), "Error max(): illegal argument; strings not permitted"},
        {"min3", {3, -1, 2}, R(-1)},
        {"max3", {3, -1, 2}, R(3)},
        {"mean", {1, 2, 3, 4}, R(2.5)},
        {"mean", {}, R(0)},
        {"median", {3, 1, 2, 4}, R(3)},
        {"median", {5}, R(5)},
        {"median", {}, R(0)},
        // Sorting a copy: values at or past 2147483647 are not lost to a placeholder.
        {"median", {1, 3000000000.0}, R(3000000000.0)},
        {"median", {2147483647.0, 4e9, 5e9}, R(4e9)},
        {"clamp", {5, 1, 10}, R(5)},
        {"clamp", {-5, 1, 10}, R(1)},
        {"clamp", {5, 10, 1}, R(1)},  // hi wins when lo > hi
        {"lerp", {0, 10, 0.25}, R(2.5)},
    });
}

// Y grows downwards while angles turn anticlockwise, so a target at y = 10 lies at 270 degrees and
// lengthdir_y at 90 degrees is -10. Normalising a zero vector divides 0 by 0, hence the NaN.
TEST(MathBuiltins, Geometry) {
    Check({
        {"point_direction", {0, 0, 0, 10}, R(270)},
        {"point_direction", {0, 0, 0, -10}, R(90)},
        {"point_direction", {0, 0, 10, 0}, R(0)},
        {"point_direction", {0, 0, -10, 10}, R(225)},
        {"point_direction", {0, 0, 10, -10}, R(45)},
        {"point_direction", {5, 5, 5, 5}, R(0)},
        {"lengthdir_x", {10, 90}, R(0)},
        {"lengthdir_y", {10, 90}, R(-10)},
        {"lengthdir_x", {10, 180}, R(-10)},
        {"lengthdir_x", {10, 60}, R(static_cast<float>(10.0f * static_cast<float>(std::cos(static_cast<float>(60 * kPi / 180)))))},
        {"point_distance", {0, 0, 3, 4}, R(5)},
        {"point_distance_3d", {0, 0, 0, 1, 2, 2}, R(3)},
        {"dot_product", {1, 2, 3, 4}, R(11)},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, R(32)},
        {"dot_product_normalised", {2, 0, 5, 0}, R(1)},
        {"dot_product_normalised", {1, 0, 0, 1}, R(0)},
        {"dot_product_normalised", {0, 0, 1, 0}, R(NAN)},
        {"dot_product_3d_normalised", {0, 0, 3, 0, 0, -1}, R(-1)},
    });
    // Zero angles and snapped lengths are +0, so they print as 0, not -0.
    EXPECT_FALSE(std::signbit(Call("point_direction", {0, 0, 10, 0}).real));
    // Needs signbit because -0.0 == 0.0 holds, so an equality check would miss it. The cosine here
    // is slightly below zero before snapping, as kPi / 2 lies just past the true right angle.
    EXPECT_FALSE(std::signbit(Call("lengthdir_x", {10, 90}).real));
}

// The generator keeps its state between calls, so the order of rows and statements matters
// throughout.
TEST(MathBuiltins, RandomNumbersFollowTheSeedGameCodeGives) {
    Check({{"random_set_seed", {5}, R(0)}, {"random", {1}, R(0.00164794921875)}, {"random_get_seed", {}, R(5)}});
    // A random seed is the low 32 bits of the truncated argument, read back unsigned.
    Check({{"random_set_seed", {-1}, R(0)}, {"random_get_seed", {}, R(4294967295.0)}});
    // 4294967303.9 truncates to 4294967303, which is 2^32 + 7, leaving 7 in the low 32 bits.
    Check({{"random_set_seed", {4294967296.0 + 7.9}, R(0)}, {"random_get_seed", {}, R(7)}});

    // Seed 5 makes the next draw the fraction 0.00164794921875 seen above, so the range 10 to 20
    // gives 10.0164794921875.
    Call("random_set_seed", {5});
    double first = Call("random_range", {10, 20}).real;
    Call("random_set_seed", {5});
    EXPECT_EQ(first, 10 + 0.00164794921875f * 10.0);

    std::set<double> irandom, range, chosen;
    // The sets keep distinct values, so 300 rounds show both that each possible value turns up and
    // that no other does.
    for (int i = 0; i < 300; ++i) {
        irandom.insert(Call("irandom", {2.9}).real);
        range.insert(Call("irandom_range", {1.5, 3}).real);
        chosen.insert(Call("choose", {7, 8, 9}).real);
    }
    EXPECT_EQ(irandom, (std::set<double>{0, 1, 2}));
    // Whole steps are added to the unrounded lower bound 1.5, so the largest value, 3.5, lies
    // above the upper argument 3.
    EXPECT_EQ(range, (std::set<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(chosen, (std::set<double>{7, 8, 9}));
    EXPECT_EQ(Call("choose", {"only"}), S("only"));
    EXPECT_EQ(Call("choose", {}), R(0));

    // The returned seed may exceed 32 bits. Going through int64_t keeps the low 32 bits, whereas
    // converting an out-of-range double straight to uint32_t is undefined.
    double s = Call("randomize", {}).real;
    EXPECT_EQ(Call("random_get_seed", {}).real, static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(s))));
}

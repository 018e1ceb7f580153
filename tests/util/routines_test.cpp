/*
 * Tests the small routine sets gathered in util/util.h: angle arithmetic, orderings and pair
 * helpers, bool and variant conversions, list and tuple helpers, operations on util::Cell and
 * looping actions. Failures are expected as util::RoutineError with an exact message, checked
 * through expectRoutineError, which also fails the test when nothing is thrown.
 */
#include "util/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

using util::RoutineError;

namespace {
// Runs f, which must throw a RoutineError whose text is exactly `message`.
template <typename F>
void expectRoutineError(F&& f, const std::string& message) {
    // ADD_FAILURE runs only if f returns normally; an exception other than RoutineError escapes
    // this helper and fails the test as unexpected.
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const RoutineError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}
}  // namespace

TEST(Angle, WrapAngleUsesTheStoredReciprocal) {
    using util::angle::wrapAngle;
    const double twoPi = 6.283185307179586;
    EXPECT_EQ(wrapAngle(0.0), 0.0);
    // 7 is a little over one turn, so one 2π is taken off.
    EXPECT_NEAR(wrapAngle(7.0), 7.0 - twoPi, 1e-12);
    EXPECT_NEAR(wrapAngle(-1.0), twoPi - 1.0, 1e-12);
    // -1e-20 plus 2π rounds back to 2π in double arithmetic, so the wrapped value is exactly 2π
    // rather than something just below it.
    EXPECT_EQ(wrapAngle(-1e-20), twoPi);
    // 100 is about 15.9 turns, so several turns come off at once and the result matches fmod by
    // 2π.
    EXPECT_NEAR(wrapAngle(100.0), std::fmod(100.0, twoPi), 1e-12);
}

TEST(Angle, FractionsConversionsAndPi) {
    using namespace util::angle;
    EXPECT_EQ(fracDouble(2.25), 0.25);
    // Negative inputs still give a fraction in [0, 1): -0.25 is measured up from -1, giving 0.75,
    // and -1.5f likewise gives 0.5f.
    EXPECT_EQ(fracDouble(-0.25), 0.75);
    EXPECT_EQ(fracPart(-1.5f), 0.5f);
    // 6.2831855f is 2π rounded to float precision.
    EXPECT_EQ(twoPi<float>(), 6.2831855f);
    EXPECT_EQ(twoPi<double>(), 6.283185307179586);
    EXPECT_EQ(doubleToFloat(0.1), 0.1f);
    EXPECT_EQ(floatToDouble(0.1f), static_cast<double>(0.1f));
}

TEST(Angle, PairRoutines) {
    using namespace util::angle;
    const std::pair<int, std::string> p(2, "a");
    // onFirst and onSecond apply the function to one side and keep the other; here onSecond turns
    // "a" into its length 1.
    EXPECT_EQ(onFirst([](int x) { return x * 10; }, p), std::make_pair(20, std::string("a")));
    EXPECT_EQ(onSecond([](const std::string& s) { return s.size(); }, p), std::make_pair(2, std::size_t{1}));
    EXPECT_EQ(onBoth([](int x) { return -x; }, [](const std::string& s) { return s + s; }, p),
              std::make_pair(-2, std::string("aa")));
    EXPECT_EQ(swapPair(p), std::make_pair(std::string("a"), 2));
}

TEST(Angle, OrderingsAndClamp) {
    using namespace util::angle;
    // compareDesc reverses the natural order, so 1 against 2 is Greater; compareOnDesc does the
    // same on a derived key.
    EXPECT_EQ(compareDesc(1, 2), Ordering::Greater);
    EXPECT_EQ(compareDesc(2, 2), Ordering::Equal);
    EXPECT_EQ(compareDesc(3, 2), Ordering::Less);
    auto len = [](const std::string& s) { return s.size(); };
    EXPECT_EQ(compareOnDesc(len, std::string("a"), std::string("bb")), Ordering::Greater);
    EXPECT_EQ(invertOrdering(Ordering::Less), Ordering::Greater);
    EXPECT_EQ(invertOrdering(Ordering::Equal), Ordering::Equal);
    EXPECT_EQ(invertOrdering(Ordering::Greater), Ordering::Less);
    EXPECT_TRUE(equalOn(len, std::string("ab"), std::string("cd")));
    EXPECT_FALSE(equalOn(len, std::string("ab"), std::string("c")));

    struct Case { std::pair<double, double> range; double x, want; };
    // A reversed range (1, 0) gives 1 for every x tested, whether below, inside or above, so the
    // lower bound range.first wins over the upper one.
    for (const Case& c : {Case{{0, 1}, -3, 0}, Case{{0, 1}, 0.25, 0.25}, Case{{0, 1}, 7, 1},
                          Case{{1, 0}, -3, 1}, Case{{1, 0}, 0.5, 1}, Case{{1, 0}, 7, 1}}) {
        EXPECT_EQ(clamp(c.range, c.x), c.want) << c.range.first << ".." << c.range.second << " " << c.x;
    }
}

TEST(Bool, ConversionsAndTheirError) {
    using namespace util::bool_;
    EXPECT_EQ(boolToInt(false), 0);
    EXPECT_EQ(boolToInt(true), 1);
    EXPECT_FALSE(intToBool(0));
    EXPECT_TRUE(intToBool(1));
    // Only 0 and 1 convert; other ints such as 2 and -1 throw with the text intToBool.
    for (int bad : {2, -1}) expectRoutineError([&] { intToBool(bad); }, "intToBool");
}

TEST(List, MinMaxKeepsTheFirstOfEqualExtremes) {
    using util::list::minMax;
    EXPECT_EQ(minMax(std::vector<int>{3, 1, 2}), std::make_pair(1, 3));
    EXPECT_EQ(minMax(std::vector<int>{4}), std::make_pair(4, 4));
    // Equal under < but told apart by the tag: the first found wins.
    struct Tagged {
        int v;
        char tag;
        bool operator<(const Tagged& o) const { return v < o.v; }
    };
    auto mm = minMax(std::vector<Tagged>{{1, 'a'}, {5, 'b'}, {1, 'c'}, {5, 'd'}});
    EXPECT_EQ(mm.first.tag, 'a');
    EXPECT_EQ(mm.second.tag, 'b');
    // An empty list has no extremes and throws with the text shown.
    expectRoutineError([] { minMax(std::vector<int>{}); }, "minMax: empty list");
}

TEST(List, MergesTakeFromTheSecondListOnTies) {
    using namespace util::list;
    using P = std::pair<int, char>;
    auto byKey = [](const P& x, const P& y) { return x.first < y.first; };
    // On equal keys the second list's element comes first, so key 1 yields (1, 'y') before (1,
    // 'x').
    EXPECT_EQ(mergeBy(byKey, std::vector<P>{{1, 'x'}, {3, 'x'}}, std::vector<P>{{1, 'y'}, {2, 'y'}}),
              (std::vector<P>{{1, 'y'}, {1, 'x'}, {2, 'y'}, {3, 'x'}}));
    EXPECT_EQ(mergeSorted(std::vector<int>{1, 3}, std::vector<int>{1, 2}), (std::vector<int>{1, 1, 2, 3}));
    // When one list is empty the other comes back as given, even an unsorted one such as {5, 0}.
    EXPECT_EQ(mergeSorted(std::vector<int>{}, std::vector<int>{5, 0}), (std::vector<int>{5, 0}));
    EXPECT_EQ(mergeSorted(std::vector<int>{9, 1}, std::vector<int>{}), (std::vector<int>{9, 1}));
}

TEST(List, EndsMapsAndUnfolds) {
    using namespace util::list;
    EXPECT_EQ(tailOrEmpty(std::vector<int>{1, 2, 3}), (std::vector<int>{2, 3}));
    // tailOrEmpty and initOrEmpty return an empty vector for empty input instead of failing.
    EXPECT_TRUE(tailOrEmpty(std::vector<int>{}).empty());
    EXPECT_EQ(initOrEmpty(std::vector<int>{1, 2, 3}), (std::vector<int>{1, 2}));
    EXPECT_TRUE(initOrEmpty(std::vector<int>{}).empty());
    EXPECT_EQ(mapOver(std::vector<int>{1, 2}, [](int x) { return std::to_string(x); }),
              (std::vector<std::string>{"1", "2"}));

    // countdown emits n * 10 and continues with n - 1 while n > 0; the step that stops still emits
    // its value.
    auto countdown = [](int n) { return std::make_pair(n * 10, n > 0 ? std::optional<int>(n - 1) : std::nullopt); };
    EXPECT_EQ(unfoldWith(countdown, 2), (std::vector<int>{20, 10, 0}));
    // -5 emits -50 and stops at once, so the seed's output is included even when no further step
    // follows.
    EXPECT_EQ(unfoldWith(countdown, -5), (std::vector<int>{-50}));

    auto halve = [](int n) { return n % 2 == 0 ? std::optional<int>(n / 2) : std::nullopt; };
    // iterateWhileJust lists the seed and then each value the step returns: 24, 12, 6, and 3 is
    // odd, so the step returns nullopt and the list ends.
    EXPECT_EQ(iterateWhileJust(halve, 24), (std::vector<int>{24, 12, 6, 3}));
    EXPECT_EQ(iterateWhileJust(halve, 5), (std::vector<int>{5}));
}

TEST(List, GroupingSortsStablyByKey) {
    using namespace util::list;
    const std::vector<std::string> words{"bb", "a", "cc", "d", "eee", "f"};
    auto len = [](const std::string& s) { return s.size(); };
    // Groups come out ordered by key (lengths 1, 2, 3), and words with equal keys keep their input
    // order: a, d, f.
    EXPECT_EQ(groupOn(len, words),
              (std::vector<std::vector<std::string>>{{"a", "d", "f"}, {"bb", "cc"}, {"eee"}}));
    // groupOnWith groups by the first function and maps each member through the second, pairing
    // each key with its mapped members.
    auto grouped = groupOnWith(len, [](const std::string& s) { return s.front(); }, words);
    ASSERT_EQ(grouped.size(), 3u);
    EXPECT_EQ(grouped[0], std::make_pair(std::size_t{1}, std::vector<char>{'a', 'd', 'f'}));
    EXPECT_EQ(grouped[2], std::make_pair(std::size_t{3}, std::vector<char>{'e'}));
    EXPECT_TRUE(groupOn(len, std::vector<std::string>{}).empty());
}

TEST(Struct, GroupingFlatListsAndItsErrors) {
    using namespace util::struct_;
    using T3 = Triple<int>;
    // structPair cuts a flat list into consecutive pairs; an odd length throws the parity error.
    EXPECT_EQ(structPair(std::vector<int>{1, 2, 3, 4}), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
    expectRoutineError([] { structPair(std::vector<int>{1, 2, 3}); }, "structPair: parity error");
    EXPECT_TRUE(structTriple(std::vector<int>{}).empty());
    EXPECT_EQ(structTriple(std::vector<int>{1, 2, 3, 4, 5, 6}), (std::vector<T3>{{1, 2, 3}, {4, 5, 6}}));
    // Four is not a multiple of three, so the leftover element is an error.
    expectRoutineError([] { structTriple(std::vector<int>{1, 2, 3, 4}); }, "structTriple: \"3-parity\" error");
    EXPECT_EQ(unstructPair(std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(unstructTriple(std::vector<T3>{{1, 2, 3}, {4, 5, 6}}), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Struct, FieldsPredicatesAndFolds) {
    using namespace util::struct_;
    // fst3, snd3 and thd3 take the fields of a three-element std::tuple of mixed types.
    const std::tuple<int, char, std::string> t(1, 'b', "c");
    EXPECT_EQ(fst3(t), 1);
    EXPECT_EQ(snd3(t), 'b');
    EXPECT_EQ(thd3(t), "c");

    int calls = 0;
    auto positive = [&](int x) { ++calls; return x > 0; };
    // allPair stops at the first false: -1 fails, so 5 is never tested and calls stays at 1.
    EXPECT_FALSE(allPair(positive, std::make_pair(-1, 5)));
    EXPECT_EQ(calls, 1);
    calls = 0;
    // allTriple likewise checks 1, then -1, and stops after two calls.
    EXPECT_FALSE(allTriple(positive, Triple<int>(1, -1, 5)));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(allTriple(positive, Triple<int>(1, 2, 3)));

    auto show = [](std::string acc, int x) { return acc + std::to_string(x); };
    // The folds run left to right, so the accumulator grows from ">" to ">1" to ">12".
    EXPECT_EQ(foldPair(show, std::string(">"), std::make_pair(1, 2)), ">12");
    EXPECT_EQ(foldTriple(show, std::string(">"), Triple<int>(1, 2, 3)), ">123");
}

TEST(Struct, MapsCombinesZipsAndOrder) {
    using namespace util::struct_;
    using P = std::pair<int, int>;
    using T3 = Triple<int>;
    auto twice = [](int x) { return 2 * x; };
    auto sub = [](int a, int b) { return a - b; };
    EXPECT_EQ(mapPair(twice, P(1, 2)), P(2, 4));
    EXPECT_EQ(mapTriple(twice, T3(1, 2, 3)), T3(2, 4, 6));
    EXPECT_EQ(mapPairs(twice, std::vector<P>{{1, 2}, {3, 4}}), (std::vector<P>{{2, 4}, {6, 8}}));
    EXPECT_EQ(mapTriples(twice, std::vector<T3>{{1, 2, 3}}), (std::vector<T3>{{2, 4, 6}}));
    // combinePair and combineTriple apply sub field by field: (5 - 1, 7 - 2) = (4, 5).
    EXPECT_EQ(combinePair(sub, P(5, 7), P(1, 2)), P(4, 5));
    EXPECT_EQ(combineTriple(sub, T3(5, 7, 9), T3(1, 2, 3)), T3(4, 5, 6));
    // The zip forms stop at the shorter list, here after one element, and drop the extra ones.
    EXPECT_EQ(zipPairsWith(sub, std::vector<P>{{5, 7}, {9, 9}}, std::vector<P>{{1, 2}}), (std::vector<P>{{4, 5}}));
    EXPECT_EQ(zipTriplesWith(sub, std::vector<T3>{{5, 7, 9}}, std::vector<T3>{{1, 2, 3}, {0, 0, 0}}),
              (std::vector<T3>{{4, 5, 6}}));
    // zipPairs pairs the first fields together and the second fields together: (1, 2) with (3, 4)
    // gives ((1, 3), (2, 4)).
    EXPECT_EQ(zipPairs(std::vector<P>{{1, 2}}, std::vector<P>{{3, 4}, {5, 6}}),
              (std::vector<std::pair<P, P>>{{{1, 3}, {2, 4}}}));
    EXPECT_EQ(zipTriples(std::vector<T3>{{1, 2, 3}}, std::vector<T3>{{4, 5, 6}}),
              (std::vector<Triple<P>>{{{1, 4}, {2, 5}, {3, 6}}}));
    // orderPair puts the larger value first, whichever order it is given in.
    EXPECT_EQ(orderPair(P(2, 5)), P(5, 2));
    EXPECT_EQ(orderPair(P(5, 2)), P(5, 2));
}

TEST(EitherAndMisc, AlternativesAndTheirErrors) {
    using E = std::variant<int, std::string>;
    EXPECT_EQ(util::either::fromLeft(E(3)), 3);
    EXPECT_EQ(util::either::fromRight(E(std::string("r"))), "r");
    // Asking for the side that is not held throws, naming the side that is there.
    expectRoutineError([] { util::either::fromLeft(E(std::string("r"))); }, "fromLeft: Right");
    expectRoutineError([] { util::either::fromRight(E(3)); }, "fromRight: Left");
    // Both sides of one type are told apart by position, not by type.
    using Same = std::variant<int, int>;
    EXPECT_EQ(util::either::fromRight(Same(std::in_place_index<1>, 9)), 9);
    expectRoutineError([] { util::either::fromRight(Same(std::in_place_index<0>, 9)); }, "fromRight: Left");

    // isSecond is true for an engaged optional, even one holding 0, and for a variant holding its
    // second alternative, even an empty string.
    EXPECT_FALSE(util::misc::isSecond(std::optional<int>()));
    EXPECT_TRUE(util::misc::isSecond(std::optional<int>(0)));
    EXPECT_FALSE(util::misc::isSecond(E(3)));
    EXPECT_TRUE(util::misc::isSecond(E(std::string())));
}

TEST(CellOps, PeekAndClearNeverWaitForAFill) {
    using namespace util::cell;
    util::Cell<int> c;
    // On an empty cell peekCell returns nullopt instead of blocking.
    EXPECT_EQ(peekCell(c), std::nullopt);
    EXPECT_FALSE(c.isFull());
    // Clearing a cell that is already empty is allowed and leaves it empty.
    clearCell(c);
    EXPECT_FALSE(c.isFull());
    c.put(4);
    EXPECT_EQ(peekCell(c), 4);
    // peekCell, tryReadCell and readCellMaybe all leave the value in place, so the cell is still
    // full afterwards.
    EXPECT_EQ(tryReadCell(c), 4);
    EXPECT_EQ(readCellMaybe(c), 4);
    EXPECT_TRUE(c.isFull());
    emptyCell(c);
    EXPECT_FALSE(c.isFull());
}

TEST(CellOps, SettingAndOverwritingDropTheOldValue) {
    using namespace util::cell;
    util::Cell<std::string> c("old");
    // setCellMaybe with a value replaces the content; with nullopt it empties the cell.
    setCellMaybe(c, std::optional<std::string>("new"));
    EXPECT_EQ(c.read(), "new");
    setCellMaybe(c, std::optional<std::string>());
    EXPECT_FALSE(c.isFull());
    writeCellMaybe(c, std::optional<std::string>("w"));
    EXPECT_EQ(c.read(), "w");
    overwriteCell(c, std::string("o"));
    EXPECT_EQ(c.read(), "o");
    emptyCell(c);
    replaceCell(c, std::string("r"));  // an empty cell is simply filled
    EXPECT_EQ(c.read(), "r");
}

TEST(CellOps, ModifyWaitsForAFillAndKeepsTheValueWhenTheFunctionFails) {
    using namespace util::cell;
    util::Cell<int> c;
    // modifyCell may run before filler has put 20, so it has to wait for the fill; then 20 + 1 =
    // 21 is written back.
    std::thread filler([&] { c.put(20); });
    modifyCell(c, [](int x) { return x + 1; });
    filler.join();
    EXPECT_EQ(c.read(), 21);
    updateCell(c, [](int x) { return x * 2; });
    EXPECT_EQ(c.read(), 42);
    // When the function throws, the error propagates and the cell stays full with its old value
    // 42, which peekCell still sees.
    EXPECT_THROW(modifyCell(c, [](int) -> int { throw RoutineError("boom"); }), RoutineError);
    EXPECT_EQ(peekCell(c), 42);
}

TEST(Action, LoopsRunEachStepInOrder) {
    using namespace util::action;
    std::vector<int> seen;
    // whileAct runs the step while the test holds: 1, 3, 9, 27 and 81 pass, and 243 fails the test
    // and is returned.
    EXPECT_EQ(whileAct([](int x) { return x < 100; }, [&](int x) { seen.push_back(x); return x * 3; }, 1), 243);
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 9, 27, 81}));
    // A start value that fails the test is returned without running the step, which here would
    // throw.
    EXPECT_EQ(whileAct([](int) { return false; }, [](int) -> int { throw RoutineError("ran"); }, 7), 7);

    int asked = 0;
    // The test runs once for each of 5, 3, 1 and -1, so asked reaches 4, and -1, the first value
    // to fail, is returned.
    EXPECT_EQ(whileActM([&](int x) { ++asked; return x > 0; }, [](int x) { return x - 2; }, 5), -1);
    EXPECT_EQ(asked, 4);

    std::vector<int> order;
    // step emits acc * x from the accumulator before adding x to it.
    auto step = [&](int acc, int x) { order.push_back(x); return std::make_pair(acc + x, acc * x); };
    auto [total, ys] = mapAccumAct(step, 1, std::vector<int>{2, 3, 4});
    // Starting from 1: x = 2 emits 2 and leaves 3, x = 3 emits 9 and leaves 6, and x = 4 emits 24
    // and leaves 10.
    EXPECT_EQ(total, 10);
    EXPECT_EQ(ys, (std::vector<int>{2, 9, 24}));
    EXPECT_EQ(order, (std::vector<int>{2, 3, 4}));

    bool ran = false;
    // An empty list returns the start accumulator and no outputs, without ever calling the step.
    auto none = mapAccumAct([&](int a, int) { ran = true; return std::make_pair(a, 0); }, 5, std::vector<int>{});
    EXPECT_EQ(none.first, 5);
    EXPECT_TRUE(none.second.empty());
    EXPECT_FALSE(ran);
    skipAct();
}

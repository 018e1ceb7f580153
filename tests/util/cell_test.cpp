/*
 * Checks util::Cell as a one-slot box shared between threads: take waits for a value and leaves
 * the cell empty, put waits for room, the try forms return at once, and withCell lends the stored
 * value.
 */
#include "util/cell.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Cell, TakeWaitsUntilAnotherThreadPuts) {
    util::Cell<int> cell;
    std::thread writer([&] { cell.put(7); });
    EXPECT_EQ(cell.take(), 7);
    writer.join();
    EXPECT_FALSE(cell.isFull());
}

TEST(Cell, PutWaitsUntilTheCellIsEmptied) {
    // Built already holding 1, so the writer's put can only finish after take has emptied the
    // cell.
    util::Cell<int> cell(1);
    std::thread writer([&] { cell.put(2); });
    EXPECT_EQ(cell.take(), 1);
    writer.join();
    EXPECT_EQ(cell.read(), 2);
    EXPECT_TRUE(cell.isFull());
}

TEST(Cell, NonWaitingFormsReportEmptiness) {
    util::Cell<std::string> cell;
    EXPECT_FALSE(cell.tryTake().has_value());
    EXPECT_TRUE(cell.tryPut("a"));
    // The cell still holds "a", so a second non-waiting put is refused.
    EXPECT_FALSE(cell.tryPut("b"));
    cell.modify([](std::string& s) { s += "c"; });
    // write replaces what modify changed, so tryTake gives "z" and not "ac".
    cell.write("z");
    EXPECT_EQ(cell.tryTake().value(), "z");
}

TEST(Cell, WithCellWaitsForAFillAndLeavesTheValueUncopied) {
    // Each copy adds one to the count while moves keep it, so reading back 0 shows that neither
    // put nor withCell copied the value.
    struct Counted {
        int copies = 0;
        Counted() = default;
        Counted(const Counted& other) : copies(other.copies + 1) {}
        Counted& operator=(const Counted&) = default;
        Counted(Counted&&) = default;
    };
    util::Cell<Counted> cell;
    std::thread writer([&] { cell.put(Counted{}); });
    EXPECT_EQ(cell.withCell([](const Counted& c) { return c.copies; }), 0);
    writer.join();
    EXPECT_TRUE(cell.isFull());
}

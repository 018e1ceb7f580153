// Helpers on the process-wide lock-guarded cells: peeking, clearing,
// overwriting and modifying. Each is a sequence of cell steps, not one
// atomic step; another thread may act on the cell in between.
#pragma once

#include <optional>
#include <utility>

#include "util/cell.h"

namespace util::cell {

// Empties the cell without waiting, then puts the new value if one is given.
template <typename T>
void setCellMaybe(Cell<T>& c, std::optional<T> v) {
    c.tryTake();
    if (v) c.put(std::move(*v));
}

// The value if the cell is full (taken and put straight back); absent, and
// the cell left empty, if it is empty. Never waits for a fill.
template <typename T>
std::optional<T> peekCell(Cell<T>& c) {
    std::optional<T> v = c.tryTake();
    if (v) c.put(*v);
    return v;
}

// Drops the value if there is one; never waits for a fill.
template <typename T>
void clearCell(Cell<T>& c) {
    c.tryTake();
}

template <typename T>
void overwriteCell(Cell<T>& c, T v) {
    c.tryTake();
    c.put(std::move(v));
}

// Takes the value (waiting while empty) and puts back f of it. If f throws,
// the old value goes back before the error propagates: a cell left empty
// would make every later reader wait for ever.
template <typename T, typename F>
void modifyCell(Cell<T>& c, F&& f) {
    T old = c.take();
    std::optional<T> next;
    try {
        next.emplace(f(static_cast<const T&>(old)));
    } catch (...) {
        c.put(std::move(old));
        throw;
    }
    c.put(std::move(*next));
}

// Second names, for callers used to the other spelling.
template <typename T>
void writeCellMaybe(Cell<T>& c, std::optional<T> v) {
    setCellMaybe(c, std::move(v));
}
template <typename T>
std::optional<T> tryReadCell(Cell<T>& c) {
    return peekCell(c);
}
template <typename T>
std::optional<T> readCellMaybe(Cell<T>& c) {
    return peekCell(c);
}
template <typename T>
void emptyCell(Cell<T>& c) {
    clearCell(c);
}
template <typename T>
void replaceCell(Cell<T>& c, T v) {
    overwriteCell(c, std::move(v));
}
template <typename T, typename F>
void updateCell(Cell<T>& c, F&& f) {
    modifyCell(c, std::forward<F>(f));
}

}  // namespace util::cell

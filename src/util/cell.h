// The process-wide lock-guarded cell: empty or full with one value.
// Taking from an empty cell waits until it is full; putting into a full cell
// waits until it is empty. Module state lives in cells created on first use.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

template <typename T>
class Cell {
public:
    Cell() = default;
    explicit Cell(T value) : value_(std::move(value)) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    // Waits while empty, then empties the cell and returns its value.
    T take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return value_.has_value(); });
        T v = std::move(*value_);
        value_.reset();
        changed_.notify_all();
        return v;
    }

    // Waits while full, then fills the cell.
    void put(T v) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !value_.has_value(); });
        value_ = std::move(v);
        changed_.notify_all();
    }

    // Waits while empty; the value stays in the cell. Done under one lock
    // hold, which is what take-then-put-back amounts to with one thread.
    T read() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return value_.has_value(); });
        return *value_;
    }

    // Runs f on the value under the lock and returns what f returns, waiting
    // while empty; the value stays in the cell and is not copied. f must not
    // touch this cell, and what it returns must not refer into the value.
    template <typename F>
    auto withCell(F&& f) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return value_.has_value(); });
        return f(static_cast<const T&>(*value_));
    }

    // Replaces the value whether the cell is empty or full.
    void write(T v) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(v);
        changed_.notify_all();
    }

    // Lets f change the value in place under the lock, waiting while empty.
    template <typename F>
    void modify(F&& f) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return value_.has_value(); });
        f(*value_);
    }

    // Non-waiting forms, for the helpers that must not block on an empty cell.
    std::optional<T> tryTake() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<T> v = std::move(value_);
        value_.reset();
        if (v) changed_.notify_all();
        return v;
    }
    bool tryPut(T v) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (value_) return false;
        value_ = std::move(v);
        changed_.notify_all();
        return true;
    }
    bool isFull() {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_.has_value();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
};

}  // namespace util

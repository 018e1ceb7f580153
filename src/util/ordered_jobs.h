// Numbered jobs run on a few threads ahead of one consumer that takes their
// results strictly in order: the consumer sees them as if it had run each job
// itself at its turn, exceptions included.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace util {

template <typename T>
class OrderedJobs {
public:
    // Starts job(0) .. job(count - 1) on `threads` threads (at least one),
    // never more than `ahead` (at least one) past the result being waited for,
    // which bounds what finished results can hold in memory.
    OrderedJobs(std::size_t count, std::function<T(std::size_t)> job, std::size_t threads, std::size_t ahead)
        : job_(std::move(job)), results_(count), errors_(count), ahead_(ahead > 0 ? ahead : 1) {
        const std::size_t n = std::min(threads > 0 ? threads : 1, count);
        try {
            for (std::size_t t = 0; t < n; ++t) threads_.emplace_back([this] { work(); });
        } catch (...) {
            stopAndJoin();
            throw;
        }
    }
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    // Jobs not yet started never start; running ones are waited for.
    ~OrderedJobs() { stopAndJoin(); }

    // Result i, once its job has finished; what the job threw is thrown here.
    // Indices are taken in increasing order, each once.
    T take(std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        waitingFor_ = i;
        changed_.notify_all();
        changed_.wait(lock, [&] { return results_[i].has_value() || errors_[i] != nullptr; });
        if (errors_[i]) std::rethrow_exception(errors_[i]);
        T result = std::move(*results_[i]);
        results_[i].reset();
        return result;
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || next_ >= results_.size() || next_ < waitingFor_ + ahead_; });
            if (stop_ || next_ >= results_.size()) return;
            const std::size_t i = next_++;
            lock.unlock();
            std::optional<T> result;
            std::exception_ptr error;
            try {
                result.emplace(job_(i));
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            results_[i] = std::move(result);
            errors_[i] = error;
            changed_.notify_all();
        }
    }

    void stopAndJoin() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    std::function<T(std::size_t)> job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<T>> results_;
    std::vector<std::exception_ptr> errors_;
    std::size_t ahead_;
    std::size_t next_ = 0, waitingFor_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace util

// Overlapping runs of one job share it: a caller that arrives while a run
// under the same key is in flight waits, without holding its worker, for one
// follow-up run that starts once that run has settled, and resumes with a
// copy of the follow-up's outcome. Every caller that arrives meanwhile shares
// the same follow-up, so a burst of callers costs at most two runs, and each
// caller's outcome comes from a run begun after it asked: the folder may have
// changed since the run in flight began. The first caller of a run does the
// work. Once no run is in flight, the next caller starts afresh.
//
//   static SharedRuns<Result<void, std::string>> runs;
//   auto run = runs.run(folder_key, [=] { return index_folder(...); });
//   auto outcome = co_await std::move(run);
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vc::project_files_indexing {

template <class Outcome>
class SharedRuns {
 public:
  using Work = std::function<boost::asio::awaitable<Outcome>()>;

  boost::asio::awaitable<Outcome> run(std::string key, Work work) {
    std::shared_ptr<Flight> flight;
    std::shared_ptr<Flight> in_flight;  // the run a follow-up's leader waits out
    bool leads = false;
    {
      std::lock_guard lock(mutex_);
      auto& slot = slots_[key];
      if (!slot.running) {
        slot.running = std::make_shared<Flight>();
        flight = slot.running;
        leads = true;
      } else if (!slot.follow_up) {
        slot.follow_up = std::make_shared<Flight>();
        flight = slot.follow_up;
        in_flight = slot.running;
        leads = true;
      } else {
        flight = slot.follow_up;
      }
    }
    if (!leads) {
      auto waiting = settled(flight);
      Settled shared = co_await std::move(waiting);
      if (shared.thrown) std::rethrow_exception(shared.thrown);
      co_return std::move(*shared.outcome);
    }
    if (in_flight) {
      // Its outcome is not this caller's: the follow-up's own run decides.
      auto waiting = settled(std::move(in_flight));
      co_await std::move(waiting);
    }

    Settled own;
    try {
      auto working = work();
      own.outcome = co_await std::move(working);
    } catch (...) {
      own.thrown = std::current_exception();
    }
    settle(key, flight, own);
    if (own.thrown) std::rethrow_exception(own.thrown);
    co_return std::move(*own.outcome);
  }

 private:
  struct Settled {
    std::optional<Outcome> outcome;
    std::exception_ptr thrown;
  };
  // Resumes one waiting caller on its own executor.
  using Waiter = std::function<void(Settled)>;

  struct Flight {
    std::mutex mutex;
    std::optional<Settled> settled;
    std::vector<Waiter> waiters;
  };

  template <class Handler>
  static Waiter waiter_for(Handler handler) {
    auto executor = boost::asio::get_associated_executor(handler);
    auto shared = std::make_shared<Handler>(std::move(handler));
    return [executor, shared](Settled settled) {
      boost::asio::post(executor, [shared, settled = std::move(settled)]() mutable {
        std::move(*shared)(std::move(settled));
      });
    };
  }

  // Not a coroutine, for the reason runtime::run_blocking gives.
  static boost::asio::awaitable<Settled> settled(std::shared_ptr<Flight> flight) {
    return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Settled)>(
        [](auto handler, std::shared_ptr<Flight> flight) {
          std::unique_lock lock(flight->mutex);
          Waiter waiter = waiter_for(std::move(handler));
          if (!flight->settled) {
            flight->waiters.push_back(std::move(waiter));
            return;
          }
          Settled copy = *flight->settled;
          lock.unlock();
          waiter(std::move(copy));
        },
        boost::asio::use_awaitable, std::move(flight));
  }

  void settle(const std::string& key, const std::shared_ptr<Flight>& flight, const Settled& outcome) {
    {
      std::lock_guard lock(mutex_);
      // The settling run is always the one in flight: a follow-up is
      // promoted before its leader is resumed to start it.
      auto slot = slots_.find(key);
      if (slot->second.follow_up) {
        slot->second.running = std::move(slot->second.follow_up);
        slot->second.follow_up.reset();
      } else {
        slots_.erase(slot);
      }
    }
    std::vector<Waiter> waiters;
    {
      std::lock_guard lock(flight->mutex);
      flight->settled = outcome;
      waiters.swap(flight->waiters);
    }
    for (auto& waiter : waiters) waiter(outcome);
  }

  // The run in flight under one key and the follow-up queued behind it.
  struct Slot {
    std::shared_ptr<Flight> running;
    std::shared_ptr<Flight> follow_up;
  };

  std::mutex mutex_;
  std::map<std::string, Slot> slots_;
};

}  // namespace vc::project_files_indexing

// Fetch tasks and the main-thread queue their continuations wait in.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/engine.h"
#include "platform/remote_config.h"
#include "packages/remote_config/remote_config_service.h"

namespace hc {

struct FetchTask::Shared {
  mutable std::mutex mutex;
  std::condition_variable done;
  TaskState state = TaskState::Running;
  std::string error;
  std::vector<std::pair<std::function<void(const FetchTask&)>, FetchTask>> continuations;
};

namespace {

struct MainThreadQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> jobs;
};

MainThreadQueue& mainQueue() {
  static MainThreadQueue q;
  return q;
}

void post(std::function<void()> job) {
  std::lock_guard lock(mainQueue().mutex);
  mainQueue().jobs.push_back(std::move(job));
}

void postContinuation(std::function<void(const FetchTask&)> continuation, FetchTask parent, FetchTask child) {
  post([continuation = std::move(continuation), parent, child] {
    continuation(parent);
    child.finish(parent.state(), parent.error());
  });
}

}  // namespace

FetchTask::FetchTask() : shared_(std::make_shared<Shared>()) {}

TaskState FetchTask::state() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::string FetchTask::error() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->error;
}

FetchTask FetchTask::then(std::function<void(const FetchTask&)> continuation) const {
  FetchTask child;
  if (!continuation) continuation = [](const FetchTask&) {};
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state == TaskState::Running) {
      shared_->continuations.emplace_back(std::move(continuation), child);
      return child;
    }
  }
  postContinuation(std::move(continuation), *this, child);
  return child;
}

bool FetchTask::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->done.wait_for(lock, timeout, [&] { return shared_->state != TaskState::Running; });
}

void FetchTask::finish(TaskState state, std::string error) const {
  decltype(Shared::continuations) continuations;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state != TaskState::Running || state == TaskState::Running) return;
    shared_->state = state;
    shared_->error = std::move(error);
    continuations.swap(shared_->continuations);
  }
  shared_->done.notify_all();
  for (auto& [continuation, child] : continuations) postContinuation(std::move(continuation), *this, child);
}

void RemoteConfigService::deliverCompletions() {
  // A continuation may start another fetch or attach another continuation: those run at the
  // next delivery, never inside this loop.
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(mainQueue().mutex);
    jobs.swap(mainQueue().jobs);
  }
  for (auto& job : jobs) job();
}

namespace remote_detail {
// reset(): continuations that have not run yet may point at objects a test has let go.
void dropCompletions() {
  std::lock_guard lock(mainQueue().mutex);
  mainQueue().jobs.clear();
}
}  // namespace remote_detail

// Delivers the continuations of finished fetches on the main thread, last in every frame.
class RemoteConfigFrameHook final : public EngineSystem {
public:
  void frameEnd() override { RemoteConfigService::deliverCompletions(); }
};
HC_REGISTER_SYSTEM(RemoteConfigFrameHook);

}  // namespace hc

// Asynchronous scene loads: parsed on a worker thread, built over several frames, staged like
// any other load.
#include <algorithm>
#include <chrono>
#include <future>

#include "engine/core/scene_build.h"
#include "engine/core/scene_loader.h"

namespace hc {

using namespace loader;

// ---------------------------------------------------------------- asynchronous loads

struct ParsedScene {
  JsonDocument doc;
  std::vector<json> objects;   // the roots, in order
  std::string error;
};

// One load on its way through the stages: parsing on the worker, building from root number next,
// then staging, which moves scene out and leaves it null. The context lives here because building
// is spread over several frames.
struct AsyncSceneJob {
  std::shared_ptr<SceneLoad> load;
  std::string file;
  std::future<ParsedScene> parsing;
  ParsedScene parsedScene;
  bool parsed = false;
  size_t next = 0;   // next root to build
  std::unique_ptr<SceneRec> scene;
  Context context;
  uint64_t order = 0;   // when it was asked for
  // Still parsing on the worker: the job must stay until then, or dropping it would wait.
  bool parsingPending() const {
    return !parsed && parsing.valid() && parsing.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }
};

namespace {
constexpr size_t kNodesPerFrame = 2000;   // keeps a loading frame short on a phone

// Counts the node itself and everything below it: a node with two children, one of which has a
// child, gives 4.
size_t countNodes(const json& n) {
  size_t k = 1;
  if (n.is_object() && n.contains("children") && n["children"].is_array())
    for (json c : n["children"]) k += countNodes(c);
  return k;
}

void failJob(AsyncSceneJob& job, const std::string& message) {
  if (job.scene) {
    // While the scope stands, sceneOf can find this unfinished scene by its id, which
    // removeFromParent needs to take the roots out of its list.
    BuildScope scope(job.scene.get());
    discard(job.scene->roots);
  }
  SceneLoadControl::finish(*job.load, Status::failure(message));
  logError("scene not loaded: ", message);
}
}  // namespace

namespace loader {
// A job with exactly this order is kept, so a job that stages its own scene does not cancel
// itself. Entries are finished but not erased, because pumpSceneJobs may be walking the list at
// that moment.
void supersedeJobsBefore(EngineInternals& e, uint64_t order) {
  for (auto& job : e.asyncJobs) {
    if (job->order >= order || job->load->isDone()) continue;
    if (job->scene) {
      BuildScope scope(job->scene.get());
      discard(job->scene->roots);
      job->scene.reset();
    }
    SceneLoadControl::finish(*job->load, Status::failure("replaced by a later scene load"));
  }
}
}  // namespace loader

// The file is read on the calling thread and only the parsing goes to the worker. A failed read
// still returns a load object, already finished with the error.
std::shared_ptr<SceneLoad> SceneManager::loadSceneAsync(const std::string& name) {
  EngineInternals& e = engineState();
  auto load = SceneLoadControl::create(name);
  std::string file, text;
  Status s = readSceneFile(name, file, text);
  if (!s) {
    SceneLoadControl::finish(*load, s);
    logError("scene not loaded: ", s.error);
    return load;
  }
  auto job = std::make_unique<AsyncSceneJob>();
  job->load = load;
  job->file = file;
  // Taken at the request, so a small scene that parses quickly does not outrank one asked for
  // later.
  job->order = nextLoadOrder();
  // Parsing touches nothing of the engine: it runs on a worker thread.
  job->parsing = std::async(std::launch::async, [file, text = std::move(text)] {
    ParsedScene p;
    try {
      p.doc = parseText(file, text);
      p.objects = sceneObjects(p.doc.root, file).elements();
    } catch (const LoadError& le) {
      p.error = le.message;
    }
    return p;
  });
  e.asyncJobs.push_back(std::move(job));
  return load;
}

// Moves each job on by one stage or one portion of building per call, without waiting for the
// worker. Finished jobs are erased after the loop, not during it.
void pumpSceneJobs(EngineInternals& e) {
  for (auto& jobPtr : e.asyncJobs) {
    AsyncSceneJob& job = *jobPtr;
    if (job.load->isDone()) continue;
    if (!job.parsed) {
      if (job.parsing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
      ParsedScene p = job.parsing.get();
      if (!p.error.empty()) {
        failJob(job, p.error);
        continue;
      }
      job.parsedScene = std::move(p);
      job.parsed = true;
      job.scene = std::make_unique<SceneRec>();
      job.scene->id = e.nextSceneId++;
      job.scene->name = job.load->sceneName();
      job.context.file = job.file;
      job.context.sceneId = job.scene->id;
      SceneLoadControl::setProgress(*job.load, 0.1f);
      continue;   // building starts next frame
    }
    const std::vector<json>& objects = job.parsedScene.objects;
    try {
      BuildScope scope(job.scene.get());
      size_t budget = 0;
      // A root is built whole, so the budget may be overrun, and even a huge root makes progress.
      // With roots of 1500, 900 and 10 nodes, one frame builds the first two (2400) and the next
      // frame the third.
      while (job.next < objects.size() && budget < kNodesPerFrame) {
        budget += countNodes(objects[job.next]);
        buildRoots(objects, job.next, job.next + 1, job.context);
        ++job.next;
      }
      // Building covers 0.1 to 0.9: 5 of 10 roots gives 0.5. The max avoids dividing by zero in a
      // scene without roots.
      SceneLoadControl::setProgress(*job.load, 0.1f + 0.8f * float(job.next) / float(std::max<size_t>(1, objects.size())));
      if (job.next < objects.size()) continue;
      // Runs once, after the last root is built, on the context gathered over all the frames.
      resolveAll(job.context);
    } catch (const LoadError& le) {
      failJob(job, le.message);
      continue;
    }
    SceneLoadControl::setProgress(*job.load, 0.9f);
    stage(e, std::move(job.scene), job.load, job.order);   // switches at the end of this frame
  }
  auto& v = e.asyncJobs;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [](const std::unique_ptr<AsyncSceneJob>& j) {
                           // A parsed job without a scene has been staged. A cancelled job that is
                           // still parsing stays in the list, as destroying its future would block
                           // the frame.
                           return (j->load->isDone() || (!j->scene && j->parsed)) && !j->parsingPending();
                         }),
          v.end());
}

EngineInternals::EngineInternals() = default;   // here, where AsyncSceneJob is complete
EngineInternals::~EngineInternals() = default;

// Waits for the workers but leaves the jobs in place; a later pumpSceneJobs can still pick up
// their results.
void SceneManager::finishBackgroundWork() {
  for (auto& job : engineState().asyncJobs)
    if (!job->parsed && job->parsing.valid()) job->parsing.wait();
}

void cancelSceneJobs() {
  EngineInternals& e = engineState();
  for (auto& job : e.asyncJobs) {
    // Waiting comes first, so no worker is still parsing when the jobs are cleared.
    if (job->parsing.valid()) job->parsing.wait();
    if (job->scene) {
      BuildScope scope(job->scene.get());
      discard(job->scene->roots);
    }
  }
  e.asyncJobs.clear();
}

}  // namespace hc

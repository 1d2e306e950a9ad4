// herocity: parses the command line, starts the engine, loads the first scene and runs the loop.
//
// Exit status: 0 after a normal end, 1 when the game cannot start (no display or no OpenGL ES 3
// context for the window, a scene that fails to load, a screenshot that cannot be written, a
// scenario command that did not hold, a --stats-json file that cannot be written, a bot run that
// did not complete its levels, a replay file that cannot be read), 2 for a bad command line.
// Only --help, --stats and the bot's level lines write to stdout; problems go to stderr,
// everything else to the log.
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/bot/player_bot.h"
#include "engine/core/frame_stats.h"
#include "engine/replay/replay_tap.h"
#include "engine/render/render_system.h"
#include "packages/analytics/http_client.h"
#include "engine/scenario/scenario_runner.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "engine/window/window.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/remote_config.h"
#include "engine/prefs/prefs_store.h"
#include "packages/remote_config/remote_config_service.h"
#include "packages/analytics/analytics_service.h"
#include "packages/ads/ad_service_control.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr uint32_t kRunSeed = 20261224;   // of recorded and bot runs

constexpr const char* kUsage =
    "Usage: herocity [--headless] [options]\n"
    "\n"
    "Options:\n"
    "  --headless        run without a window, renderer or sound device\n"
    "  --scene NAME      start in scene NAME (default: the first scene of project.json)\n"
    "  --frames N        run N frames of 1/60 s as fast as possible, then exit\n"
    "                    (default: run in real time until quit, SIGINT or SIGTERM)\n"
    "  --data-dir DIR    keep the player's preferences in DIR\n"
    "                    (default: HEROCITY_DATA_DIR, else $XDG_DATA_HOME/herocity)\n"
    "  --assets DIR      read scenes and settings from DIR\n"
    "  --remote-config ADDRESS  fetch the remote values from ADDRESS (http, https or file)\n"
    "  --screenshot FILE write frame N of --frames N (default 1) to FILE as a PNG and exit\n"
    "  --scenario FILE   run the commands of FILE at 1/60 s a frame (see docs/scenarios.md);\n"
    "                    exit 0 when every command held, 1 at the first that did not\n"
    "  --bot mission N   play Mission levels 1 to N through the controls, from the splash on\n"
    "                    (use a fresh --data-dir); one line per level with its game time;\n"
    "                    exit 0 when every level was completed, 1 with the reason otherwise\n"
    "  --bot mission A-B play Mission levels A to B (A must be unlocked in --data-dir)\n"
    "  --bot openworld [N]  play every Open World level in one visit, up to the wrap to the\n"
    "                    first (or only the first N levels)\n"
    "  --record FILE     write the input of this run to FILE (see docs/replays.md)\n"
    "  --replay FILE     play the input of FILE again, frame for frame, headless\n"
    "  --end-state FILE  at exit, write the run's end state (frames, scene, stored entries,\n"
    "                    where the hero forms stand) to FILE, to compare a run with its replay\n"
    "  --stats           at exit, print where the main thread's frames went: frame times\n"
    "                    (median, p90, p99, max, frames over 16.7 ms), time per stage,\n"
    "                    draw calls and triangles per frame, objects, peak memory\n"
    "  --stats-json FILE write the same figures to FILE as JSON\n"
    "  --help            print this help and exit\n";

struct Options {
  bool headless = false;
  bool help = false;
  std::string scene;               // "" means the project's first scene
  std::optional<int> frames;       // unset: real time until stopped
  std::string dataDir;             // "" means the default location
  std::string assetsDir = hc::Assets::shippedRoot();
  std::string scenario;            // a scenario file to run instead of playing
  std::string remoteConfig;        // "" means the address in assets/config/remote_config.json
  std::string screenshot;          // a PNG of the last of --frames
  bool stats = false;              // print frame statistics at exit
  std::string statsJson;           // and/or write them to this file
  std::string botMode;             // "mission" or "openworld"; "" without --bot
  std::string botCount;            // N of "mission N"
  std::string record;              // write the run's input here
  std::string replay;              // play a recorded run
  std::string endState;            // write the end state here
};

struct ParseResult {
  Options options;
  std::string problem;             // "" when the command line is good
};

std::optional<int> positiveInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

ParseResult parseArgs(int argc, char** argv) {
  ParseResult r;
  Options& o = r.options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;   // --name=value
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    auto flag = [&](bool& target) {
      if (inlineValue) {
        r.problem = std::string(name) + " takes no value";
        return false;
      }
      target = true;
      return true;
    };
    // The next word is taken as the value unless it is another option: "--scene --frames 3"
    // is a missing scene name, not a scene called "--frames".
    auto value = [&]() -> std::optional<std::string_view> {
      if (inlineValue) {
        if (inlineValue->empty()) r.problem = std::string(name) + " needs a value";
        else return inlineValue;
        return std::nullopt;
      }
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--") || !*argv[i + 1]) {
        r.problem = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };

    if (name == "--headless") {
      if (!flag(o.headless)) return r;
    } else if (name == "--help" || name == "-h") {
      if (!flag(o.help)) return r;
    } else if (name == "--scene") {
      auto v = value();
      if (!v) return r;
      o.scene = *v;
    } else if (name == "--frames") {
      auto v = value();
      if (!v) return r;
      o.frames = positiveInt(*v);
      if (!o.frames) {
        r.problem = "--frames needs a positive whole number, not \"" + std::string(*v) + "\"";
        return r;
      }
    } else if (name == "--data-dir") {
      auto v = value();
      if (!v) return r;
      o.dataDir = *v;
    } else if (name == "--assets") {
      auto v = value();
      if (!v) return r;
      o.assetsDir = *v;
    } else if (name == "--remote-config") {
      auto v = value();
      if (!v) return r;
      o.remoteConfig = *v;
    } else if (name == "--screenshot") {
      auto v = value();
      if (!v) return r;
      o.screenshot = *v;
    } else if (name == "--stats") {
      if (!flag(o.stats)) return r;
    } else if (name == "--stats-json") {
      auto v = value();
      if (!v) return r;
      o.statsJson = *v;
    } else if (name == "--bot") {
      auto v = value();
      if (!v) return r;
      o.botMode = *v;
      if (o.botMode == "mission") {
        if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) {
          r.problem = "--bot mission needs a level number";
          return r;
        }
        o.botCount = argv[++i];
      } else if (o.botMode == "openworld" && i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
        o.botCount = argv[++i];   // optional: the first N levels of the visit
      }
    } else if (name == "--record") {
      auto v = value();
      if (!v) return r;
      o.record = *v;
    } else if (name == "--replay") {
      auto v = value();
      if (!v) return r;
      o.replay = *v;
    } else if (name == "--end-state") {
      auto v = value();
      if (!v) return r;
      o.endState = *v;
    } else if (name == "--scenario") {
      auto v = value();
      if (!v) return r;
      o.scenario = *v;
    } else {
      r.problem = "unknown option \"" + std::string(arg) + "\"";
      return r;
    }
  }
  if (!o.screenshot.empty() && o.headless) r.problem = "--screenshot needs the window; leave out --headless";
  const int drivers = int(!o.scenario.empty()) + int(!o.botMode.empty()) + int(!o.replay.empty());
  if (drivers > 1) r.problem = "--scenario, --bot and --replay each drive the whole run; give one of them";
  if (!o.botMode.empty() && !o.headless) r.problem = "--bot runs headless; add --headless";
  if (!o.replay.empty() && !o.headless) r.problem = "--replay runs headless; add --headless";
  if (!o.replay.empty() && !o.record.empty()) r.problem = "--replay and --record together would copy the file; give one";
  if (!o.replay.empty() && !o.scene.empty()) r.problem = "--replay starts in the scene its file names; leave out --scene";
  if (!o.botMode.empty() && r.problem.empty()) {
    hc::bot::BotTask task;
    if (!hc::bot::parseBotTask(o.botMode, o.botCount, task, r.problem)) return r;
  }
  return r;
}

// One line naming the problem; the full usage is one --help away.
int usageError(const std::string& problem) {
  std::cerr << "herocity: " << problem << "; try --help\n";
  return 2;
}

// SIGINT and SIGTERM end the loop at a frame boundary, so the store is flushed and closed.
std::atomic<bool> g_stopSignal{false};
extern "C" void onStopSignal(int) { g_stopSignal.store(true); }

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return g_stopSignal.load() || hc::App::quitRequested(); }

// A recorded or replayed run waits for background work (scene parsing, a navigation build)
// before each frame, so that it lands in the same frame when the run is replayed.
bool g_waitForBackgroundWork = false;

// A remote fetch in flight is waited for too (at most its own timeout).
void finishBackgroundWork() {
  hc::finishBackgroundWorkBeforeFrame();
  hc::RemoteConfigService::waitForFetch(std::chrono::seconds(15));
}

// Device events come in before each frame, so the frame's input sees them.
void pump(hc::Window* window) {
  if (window) window->pumpEvents();
  if (g_waitForBackgroundWork) finishBackgroundWork();
}

// A fixed number of frames at a fixed step: deterministic, as fast as the machine goes. A
// screenshot is taken of the last one.
void runFixedFrames(hc::Engine& engine, hc::Window* window, int frames, const std::string& screenshot) {
  for (int i = 0; i < frames && !stopRequested(); ++i) {
    pump(window);
    if (i == frames - 1 && !screenshot.empty()) hc::RenderSystem::current()->requestScreenshot(screenshot);
    engine.step(kFrameSeconds);
  }
  // A frame that switches scenes is not shown, so the picture comes from the frame after it.
  for (int extra = 0; extra < 2 && !screenshot.empty() && hc::RenderSystem::current()->screenshotPending(); ++extra) {
    pump(window);
    engine.step(kFrameSeconds);
  }
}

// Real time: each frame gets the time since the previous one, then sleeps to the next 1/60 s tick.
void runRealTime(hc::Engine& engine, hc::Window* window) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
  auto last = Clock::now();
  auto nextTick = last + period;
  while (!stopRequested()) {
    pump(window);
    const auto now = Clock::now();
    engine.step(std::chrono::duration<double>(now - last).count());
    last = now;
    std::this_thread::sleep_until(nextTick);
    nextTick += period;
    // After a long stall (a debugger, a suspended process) start afresh instead of racing to catch up.
    if (Clock::now() > nextTick + 10 * period) nextTick = Clock::now() + period;
  }
}

// A scenario: the scene is loaded; the runner's first frame switches it in.
int runScenario(hc::Engine& engine, const std::string& file) {
  hc::ScenarioRunner runner(engine, kFrameSeconds);
  runner.setStopCheck([] { return g_stopSignal.load(); });
  // A recorded scenario waits for a remote fetch as its replay will.
  if (g_waitForBackgroundWork) runner.setBeforeFrame([] { hc::RemoteConfigService::waitForFetch(std::chrono::seconds(15)); });
  if (g_waitForBackgroundWork) finishBackgroundWork();
  engine.step(kFrameSeconds);
  const hc::ScenarioResult result = runner.runFile(file);
  if (result.ok) return 0;
  std::cerr << "herocity: " << result.message() << "\n";
  return 1;
}

// The bot plays from the first scene; its lines go to stdout, its verdict to stderr.
int runBot(hc::Engine& engine, const Options& o) {
  hc::bot::BotTask task;
  std::string problem;
  hc::bot::parseBotTask(o.botMode, o.botCount, task, problem);   // checked with the command line
  hc::ScenarioRunner runner(engine, kFrameSeconds);
  runner.setStopCheck([] { return g_stopSignal.load(); });
  runner.setBeforeFrame([] { hc::RemoteConfigService::waitForFetch(std::chrono::seconds(15)); });
  const auto wallStart = std::chrono::steady_clock::now();
  runner.frames(1);
  hc::bot::PlayerBot bot(runner, task, std::cout);
  bot.setStopCheck([] { return g_stopSignal.load(); });
  bot.setEventCheck([](const std::string& name) { return hc::AnalyticsService::logged(name); });
  const hc::bot::BotResult result = bot.run();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d level%s completed in %.1f s of game time, %.1f s of wall time\n",
                result.levelsCompleted, result.levelsCompleted == 1 ? "" : "s", result.gameSeconds, wall);
  std::cout << summary << std::flush;
  if (result.ok) return 0;
  std::cerr << "herocity: bot: " << result.problem << "\n";
  return 1;
}

// A replay steps every recorded frame with its recorded time and input.
int runReplay(hc::Engine& engine, const hc::Replay& replay) {
  hc::ReplayPlayer player(replay);
  const size_t played = player.run(
      [&](double seconds) {
        finishBackgroundWork();
        engine.step(seconds);
      },
      [] { return g_stopSignal.load(); });
  if (played == replay.frames.size()) return 0;
  std::cerr << "herocity: replay stopped by a signal after " << played << " of " << replay.frames.size() << " frames\n";
  return 1;
}

// Where the run ended, as plain text a replay must reproduce byte for byte.
int writeEndState(const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  out << "frames " << hc::Time::frameCount() << "\n";
  out << "scene " << hc::SceneManager::activeSceneName() << "\n";
  char number[64];
  std::snprintf(number, sizeof number, "%.9g", hc::Time::time());
  out << "time " << number << "\n";
  for (const auto& [key, value] : hc::PrefsStore::entries()) out << "pref " << key << " " << value << "\n";
  for (const char* tag : {"Player", "PlayerBike"}) {
    for (hc::GameObject* form : hc::GameObject::findAllWithTag(tag)) {
      const hc::Vector3 p = form->transform().position();
      std::snprintf(number, sizeof number, "%.9g %.9g %.9g", double(p.x), double(p.y), double(p.z));
      out << "form " << form->path() << " at " << number << "\n";
    }
  }
  out.close();
  if (out) return 0;
  std::cerr << "herocity: --end-state: \"" << path << "\" cannot be written\n";
  return 1;
}

// The scene to start in: the one asked for, else the project's first.
std::optional<std::string> chooseScene(const Options& o, std::string& problem) {
  std::string name = o.scene;
  if (name.empty()) {
    if (hc::Project::scenes().empty()) {
      problem = o.assetsDir + "/project.json lists no scenes; name one with --scene";
      return std::nullopt;
    }
    name = hc::Project::scenes().front();
  }
  if (!hc::SceneManager::exists(name)) {
    problem = "no scene named \"" + name + "\" in " + o.assetsDir + "/scenes";
    return std::nullopt;
  }
  return name;
}

// 1 when another game runs on the same data: two would overwrite each other's progress.
int openPreferences(const Options& o) {
  const hc::Status opened = o.dataDir.empty() ? hc::PrefsStore::openDefault() : hc::PrefsStore::openAt(o.dataDir);
  if (!opened && hc::PrefsStore::heldByAnotherGame()) {
    std::cerr << "herocity: " << opened.error << "; close it first, or give this one another --data-dir\n";
    return 1;
  }
  // The store falls back to memory by itself: the game is playable, progress is not kept.
  if (!opened) hc::logError("preferences not opened (", opened.error, "); progress will not be kept");
  return 0;
}

// The analytics queue and the remote values' cache live beside the preference store; the ad
// service reads its placements from the assets in use.
int startServices(const Options& o) {
  const hc::Status analytics = o.dataDir.empty() ? hc::AnalyticsService::openDefault() : hc::AnalyticsService::setDirectory(o.dataDir);
  if (!analytics) hc::logError("analytics queue not opened (", analytics.error, "); events stay in memory");
  if (const hc::Status upload = hc::AnalyticsService::setUpload(hc::AnalyticsService::loadUploadSettings(o.assetsDir)); !upload)
    hc::logError("analytics upload off: ", upload.error);
  hc::RemoteConfigService::configure(hc::RemoteConfigService::loadSettings(o.assetsDir));
  const std::string store = hc::PrefsStore::location();
  if (!store.empty()) hc::RemoteConfigService::setDirectory(std::filesystem::path(store).parent_path().string());
  if (!o.remoteConfig.empty() && !hc::RemoteConfigService::setAddress(o.remoteConfig)) {
    std::cerr << "herocity: --remote-config: \"" << o.remoteConfig << "\" is not an address the remote values can be read from\n";
    return 2;
  }
  if (hc::AdServiceControl* ads = hc::AdServiceControl::instance()) ads->loadSettings(o.assetsDir);
  return 0;
}

// The frames themselves: a scenario, a screenshot, a number of frames or real time.
int runLoop(hc::Engine& engine, hc::Window* window, const Options& options, const hc::Replay* replay) {
  if (replay) return runReplay(engine, *replay);
  if (!options.botMode.empty()) return runBot(engine, options);
  if (!options.scenario.empty()) return runScenario(engine, options.scenario);
  if (!options.screenshot.empty()) {
    runFixedFrames(engine, window, options.frames.value_or(1), options.screenshot);
    const hc::Status shot = hc::RenderSystem::current()->screenshotResult();
    if (!shot) {
      std::cerr << "herocity: screenshot not written: " << shot.error << "\n";
      return 1;
    }
  } else if (options.frames) {
    runFixedFrames(engine, window, *options.frames, {});
  } else {
    runRealTime(engine, window);
  }
  return 0;
}

// --stats and --stats-json, while the engine (and the scene it counts) is still there.
int reportStats(const Options& options) {
  const hc::FrameStatsReport report = hc::frameStatsReport();
  if (options.stats) std::cout << report.text() << std::flush;
  if (options.statsJson.empty()) return 0;
  std::ofstream out(options.statsJson, std::ios::trunc);
  out << report.json();
  out.close();
  if (!out) {
    std::cerr << "herocity: --stats-json: \"" << options.statsJson << "\" cannot be written\n";
    return 1;
  }
  return 0;
}

// Everything that needs the engine; the engine is gone when this returns, so whatever its
// objects wrote to the store on their way out is still flushed by the close in main.
int runGame(const Options& options) {
  // A replay names its own first scene, seed and screen; a bad file is refused before anything runs.
  std::optional<hc::Replay> replay;
  if (!options.replay.empty()) {
    hc::Result<hc::Replay> read = hc::readReplayFile(options.replay);
    if (!read) {
      std::cerr << "herocity: --replay: " << read.error() << "\n";
      return 1;
    }
    replay = std::move(*read);
  }
  // What a scenario's checks read; a player's game keeps no such records.
  if (!options.scenario.empty() || !options.botMode.empty()) {
    hc::AnalyticsService::keepRecord(true);
    hc::AudioLog::setRecording(true);
  }
  hc::Engine engine(hc::EngineSettings{.assetsDir = options.assetsDir});
  std::string problem;
  Options chosen = options;
  if (replay) chosen.scene = replay->header.scene;
  const std::optional<std::string> scene = chooseScene(chosen, problem);
  if (!scene) return replay ? (std::cerr << "herocity: --replay: " << problem << "\n", 1) : usageError(problem);

  // The window before the scene, so that its cameras and renderers find the renderer ready.
  std::unique_ptr<hc::Window> window;
  if (!options.headless) {
    window = hc::Window::open(hc::WindowSettings{}, problem);
    if (!window) {
      std::cerr << "herocity: " << problem << "; run with --headless\n";
      return 1;
    }
    hc::Audio::openDevice();   // logs and plays silently when there is no sound device
  }

  hc::App::loadSettings(options.assetsDir);   // logs what is wrong; the game runs on defaults
  // Runs without a player at the screen never start a browser; scenarios check the list.
  if (options.headless || !options.scenario.empty()) hc::App::setRecordAddresses(true);
  if (const int status = openPreferences(options); status != 0) return status;
  if (const int status = startServices(options); status != 0) return status;
  // Recorded, replayed and bot runs start from a known seed and screen, and wait for
  // background work before each frame, so that the same input gives the same run.
  hc::ReplayHeader header{.scene = *scene, .seed = kRunSeed, .screenWidth = hc::Screen::width(), .screenHeight = hc::Screen::height()};
  if (replay) {
    header = replay->header;
    hc::Screen::setSize(header.screenWidth, header.screenHeight);
  }
  hc::ReplayRecorder recorder;
  if (replay || !options.record.empty() || !options.botMode.empty()) {
    hc::Random::seed(header.seed);
    g_waitForBackgroundWork = true;
  }
  if (!options.record.empty()) {
    if (const hc::Status started = recorder.start(options.record, header); !started) {
      std::cerr << "herocity: " << started.error << "\n";
      return 1;
    }
  }
  if (const hc::Status loaded = hc::SceneManager::loadScene(*scene); !loaded) {
    std::cerr << "herocity: " << loaded.error << "\n";
    return 1;
  }
  const bool measuring = options.stats || !options.statsJson.empty();
  if (measuring) hc::enableFrameStats();
  int status = runLoop(engine, window.get(), options, replay ? &*replay : nullptr);
  if (const hc::Status recorded = recorder.finish(); !recorded) {
    std::cerr << "herocity: " << recorded.error << "\n";
    if (status == 0) status = 1;
  }
  if (!options.endState.empty() && writeEndState(options.endState) != 0 && status == 0) status = 1;
  if (!measuring) return status;
  const int reported = reportStats(options);
  return status != 0 ? status : reported;
}

// Every worker is stopped and joined before main returns, within a bounded time; one that
// does not stop (stuck in a system call) must not meet the libraries' exit-time clean-up, so
// the process then ends at once, with the stores already closed.
int finish(int status) {
  using namespace std::chrono_literals;
  const bool fetchStopped = hc::RemoteConfigService::stop(2s);
  const bool analyticsStopped = hc::AnalyticsService::close(3s);
  hc::PrefsStore::close();
  if (!fetchStopped || !analyticsStopped) {
    std::cerr << "herocity: a network worker did not stop in time; exiting without clean-up\n";
    std::_Exit(status);
  }
  hc::net::shutDown();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  installStopHandlers();
  const ParseResult parsed = parseArgs(argc, argv);
  if (!parsed.problem.empty()) return usageError(parsed.problem);
  const Options& options = parsed.options;
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.assetsDir, ec))
    return usageError("no assets folder at \"" + options.assetsDir + "\"");

  // Before any worker thread exists: the HTTP and TLS libraries' global set-up is not
  // thread-safe, and their exit-time clean-up must not meet a worker still inside it.
  hc::net::initialise();
  const int status = runGame(options);
  return finish(status);
}

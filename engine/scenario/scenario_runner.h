// Drives the real game from a plain-text script: one command per line, '#' starts a comment.
// The commands are listed in docs/scenarios.md. Every frame runs at a fixed frame time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "engine/input/input_system.h"

namespace hc {

struct ScenarioResult {
  bool ok = true;
  std::string file;
  int line = 0;               // of the first command that did not hold
  std::string command;        // that command, as written
  std::string found;          // what was found instead
  std::string message() const;   // "file:line: command: found"
};

class ScenarioRunner {
public:
  explicit ScenarioRunner(Engine& engine, double frameSeconds = 1.0 / 60.0);
  ~ScenarioRunner();
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  ScenarioResult runFile(const std::string& path);
  ScenarioResult runText(const std::string& text, const std::string& name = "<scenario>");

  // A command: its words after the name; returns "" when it held, else what was found.
  using Command = std::function<std::string(ScenarioRunner& runner, const std::vector<std::string>& args)>;
  // Adds or replaces a command for every runner made afterwards (layers add theirs: widgets,
  // audio, ads, analytics, screenshots). A command name may have two words ("expect text").
  static void addCommand(const std::string& name, Command command);

  // Asked before every frame; when it says stop, no more frames run and the scenario fails
  // at the current line (SIGTERM, SIGINT).
  void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
  // Runs before every frame, after the background work of scene loads has finished (a bot run
  // also waits for a remote fetch there).
  void setBeforeFrame(std::function<void()> hook) { beforeFrame_ = std::move(hook); }

  // Shared by the commands.
  void frames(int count);
  GameObject* findObject(const std::string& path, std::string& problem);
  TestInputSource& input() { return input_; }
  double frameSeconds() const { return frameSeconds_; }

private:
  void addBuiltins();
  Engine& engine_;
  double frameSeconds_;
  TestInputSource input_;
  std::map<std::string, Command> commands_;
  std::vector<std::string> ambiguousWarned_;
  std::function<bool()> stopCheck_;
  std::function<void()> beforeFrame_;
  bool stopped_ = false;
};

// Splits a command line into words; "double quoted" words may hold spaces and \" escapes.
std::vector<std::string> splitScenarioLine(const std::string& line, std::string& problem);

}  // namespace hc

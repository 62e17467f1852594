// One frame of the game as every front end runs it: the input slot, the frame, the journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/input_source.h"
#include "app/journal.h"
#include "app/service_log.h"
#include "platform/engine.h"

namespace fistlane {

class GameLoop {
 public:
  GameLoop(fl::Engine& engine, ServiceLog& services) : engine_(engine), services_(services) {}

  // Sources feed each frame in the order they were added.
  void add(std::unique_ptr<InputSource> source) { sources_.push_back(std::move(source)); }
  // Every frame run goes into this journal (nullptr: none).
  void recordInto(JournalWriter* journal) { journal_ = journal; }
  // The run is a replay: its answers are checked against this journal's.
  void checkAgainst(const JournalInput* replay) { replay_ = replay; }

  enum class Step { Ran, Ended, Failed };
  // Feeds the sources, runs one frame of `dt` seconds and journals it. Ended: a source ended the
  // run before the frame; Failed: `error` says why (the journal cannot be written, the replay went
  // another way than the recording).
  Step frame(float dt, std::string& error);

  uint64_t framesRun() const { return frame_; }
  // The service calls and answers of the frame just run, for the trace.
  const std::vector<std::string>& serviceCalls() const { return calls_; }
  // Closes the journal with the score and lives of the game on screen, if there is one.
  bool finish(std::string& error);

 private:
  fl::Engine& engine_;
  ServiceLog& services_;
  std::vector<std::unique_ptr<InputSource>> sources_;
  JournalWriter* journal_ = nullptr;
  const JournalInput* replay_ = nullptr;
  uint64_t frame_ = 0;
  JournalFrame record_;
  std::vector<std::string> calls_;
};

// The player's score and lives when the "Game" scene is on (both empty otherwise).
JournalSummary gameSummary(fl::Engine& engine);

}  // namespace fistlane
